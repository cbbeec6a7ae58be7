#include "platform/line/line_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/line/line_fd.h"

namespace {

bool gInheritedNoted = false;
std::vector<int> gInherited;  // sorted

// Without /proc, descriptors up to this number are looked at one by one.
constexpr int kLastDescriptorProbed = 1023;

bool Inherited(int fd) {
  return !gInheritedNoted || std::binary_search(gInherited.begin(), gInherited.end(), fd);
}

const char* SocketKind(int fd) {
  int type = 0, listening = 0;
  socklen_t size = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0) return "socket of unknown kind";
  // A datagram socket would get the whole screen as one datagram and never
  // hang up; a packet socket loses the rest of a packet read byte by byte.
  if (type == SOCK_DGRAM) return "datagram socket";
  if (type != SOCK_STREAM) return "packet socket";
  size = sizeof listening;
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening)
    return "listening socket";
  sockaddr_storage peer;
  socklen_t peerSize = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
    return "unconnected socket";
  return "socket";
}

bool SameOpenFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

CallerLine* OpenCallerLine(int handle, int commPort) {
  // The line lives until the program ends; a later open (tests) replaces it.
  static std::unique_ptr<DescriptorLine> line;
  if (handle >= 0) {
    // /H0: the caller types on standard input and reads standard output.
    int readFd = handle;
    int writeFd = handle == 0 ? 1 : handle;
    if (!LineDescriptor(readFd) || !LineDescriptor(writeFd)) return nullptr;
    line = MakeHandleLine(readFd, writeFd);
  } else {
    if (commPort < 0) return nullptr;
    line = std::make_unique<TerminalLine>("/dev/ttyS" + std::to_string(commPort));
  }
  return line.get();
}

void NoteInheritedDescriptors() {
  gInherited.clear();
  if (DIR* dir = opendir("/proc/self/fd")) {
    int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
      char* end = nullptr;
      long fd = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || fd == own) continue;
      gInherited.push_back(static_cast<int>(fd));
    }
    closedir(dir);
  } else {
    for (int fd = 0; fd <= kLastDescriptorProbed; ++fd)
      if (fcntl(fd, F_GETFD) != -1) gInherited.push_back(fd);
  }
  std::sort(gInherited.begin(), gInherited.end());
  gInheritedNoted = true;
}

void ForgetInheritedDescriptors() {
  gInherited.clear();
  gInheritedNoted = false;
}

const char* DescriptorKind(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return "not open";
  if (!Inherited(fd)) return "not passed to the door";
  if (S_ISSOCK(st.st_mode)) return SocketKind(fd);
  if (isatty(fd)) return "terminal";
  if (S_ISFIFO(st.st_mode)) return "pipe";
  return "file";
}

bool LineDescriptor(int fd) {
  std::string kind = DescriptorKind(fd);
  return kind == "socket" || kind == "terminal" || kind == "pipe";
}

bool StandardIoIsCallersLine() {
  struct stat in, out;
  if (fstat(STDIN_FILENO, &in) != 0 || fstat(STDOUT_FILENO, &out) != 0) return false;
  if (!LineDescriptor(STDIN_FILENO) || !LineDescriptor(STDOUT_FILENO)) return false;
  if (S_ISSOCK(in.st_mode)) return SameOpenFile(in, out);
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || in.st_rdev != out.st_rdev) return false;
  return ControllingTerminalOfOwnSession(STDIN_FILENO);
}

bool ControllingTerminalOfOwnSession(int fd) {
  // tcgetsid answers only for the controlling terminal.
  return isatty(fd) && getsid(0) == getpid() && tcgetsid(fd) == getpid();
}
