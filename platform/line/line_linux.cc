#include "platform/line/line_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/line/line_fd.h"
#include "platform/line/port_map.h"
#include "platform/process/process_stat.h"

namespace {

bool gInheritedNoted = false;

// The kinds of descriptors the door was started with, as looked at once.
struct NotedKind {
  int fd;
  const char* kind;
};
std::vector<NotedKind> gKinds;

// Every descriptor that survives an exec has close-on-exec clear (one that
// had it set was closed), and every descriptor the door opens itself has it
// set (O_CLOEXEC, SOCK_CLOEXEC, F_DUPFD_CLOEXEC): the flag tells the two
// apart without a list of what was open at the start.
bool Inherited(int fd) {
  if (!gInheritedNoted) return true;
  int flags = fcntl(fd, F_GETFD);
  return flags != -1 && !(flags & FD_CLOEXEC);
}

const char* SocketKind(int fd) {
  int type = 0;
  socklen_t size = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0) return "socket of unknown kind";
  // A datagram socket would get the whole screen as one datagram and never
  // hang up; a packet socket loses the rest of a packet read byte by byte.
  if (type == SOCK_DGRAM) return "datagram socket";
  if (type != SOCK_STREAM) return "packet socket";
  sockaddr_storage peer;
  socklen_t peerSize = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0) return "socket";
  int listening = 0;
  size = sizeof listening;
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening)
    return "listening socket";
  return "unconnected socket";
}

bool SameOpenFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsSocketKind(const std::string& kind) {
  return kind.size() >= 6 && kind.compare(kind.size() - 6, 6, "socket") == 0;
}

// A kind as the notice names it: "a pipe", "a terminal (/dev/pts/3)".
std::string Described(int fd, const std::string& kind) {
  if (kind.rfind("not ", 0) == 0) return kind;  // "not open"
  std::string text = (kind[0] == 'u' ? "an " : "a ") + kind;
  if (kind == "terminal")
    if (const char* name = ttyname(fd)) text += std::string(" (") + name + ")";
  return text;
}

// When process `pid` started, in clock ticks since boot; -1 when it cannot
// be read.
long long StartTicks(pid_t pid) {
  ProcessStat stat;
  return ReadProcessStat(pid, stat) ? stat.startTicks : -1;
}

// How long before the door the leader of its session started (ms); -1 when
// either start cannot be read.
long SessionAgeMs(pid_t leader) {
  long long leaderStart = StartTicks(leader), ownStart = StartTicks(getpid());
  long ticksPerSecond = sysconf(_SC_CLK_TCK);
  if (leaderStart < 0 || ownStart < 0 || ticksPerSecond <= 0) return -1;
  return static_cast<long>((ownStart - leaderStart) * 1000 / ticksPerSecond);
}

// True when terminal `fd` is the character device at `path` (looked at, not
// opened).
bool IsDevice(int fd, const std::string& path) {
  struct stat terminal, device;
  return !path.empty() && fstat(fd, &terminal) == 0 && stat(path.c_str(), &device) == 0 &&
         S_ISCHR(device.st_mode) && terminal.st_rdev == device.st_rdev;
}

// The descriptors that may be open, 3 and up: those listed in /proc/self/fd
// (the listing's own descriptor is close-on-exec, so it is never taken for
// one passed), or 3-1023 where that cannot be read.
std::vector<int> OpenDescriptorsFrom3() {
  std::vector<int> fds;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir)) {
      char* end = nullptr;
      long fd = std::strtol(entry->d_name, &end, 10);
      if (end != entry->d_name && *end == '\0' && fd >= 3) fds.push_back(static_cast<int>(fd));
    }
    closedir(dir);
    std::sort(fds.begin(), fds.end());
    return fds;
  }
  for (int fd = 3; fd < 1024; ++fd) fds.push_back(fd);
  return fds;
}

}  // namespace

CallerLine* OpenCallerLine(int handle, int commPort) {
  // The line lives until the program ends; a later open (tests) replaces it.
  static std::unique_ptr<DescriptorLine> line;
  if (handle >= 0) {
    // /H0: the caller types on standard input and reads standard output.
    int readFd = handle;
    int writeFd = handle == 0 ? 1 : handle;
    // The kinds as looked at when the line was chosen: the descriptors are
    // not looked at again.
    const std::string readKind = DescriptorKind(readFd);
    const std::string writeKind = DescriptorKind(writeFd);
    if (!LineDescriptor(readFd) || !LineDescriptor(writeFd)) return nullptr;
    if (readKind == "socket" && writeKind == "socket")
      line = std::make_unique<SocketLine>(readFd, writeFd);
    else if (readKind == "terminal")
      line = std::make_unique<TerminalLine>(readFd, writeFd);
    else
      line = std::make_unique<PipeLine>(readFd, writeFd);
  } else {
    if (commPort < 0) return nullptr;
    line = std::make_unique<TerminalLine>(SerialDevicePath(commPort), SerialPortRtsCts(commPort));
  }
  return line.get();
}

void NoteInheritedDescriptors() {
  gKinds.clear();
  gInheritedNoted = true;
}

void ForgetInheritedDescriptors() {
  gKinds.clear();
  gInheritedNoted = false;
}

const char* DescriptorKind(int fd) {
  if (gInheritedNoted)
    for (const NotedKind& noted : gKinds)
      if (noted.fd == fd) return noted.kind;
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return "not open";
  if (!Inherited(fd)) return "not passed to the door";
  const char* kind = S_ISSOCK(st.st_mode)   ? SocketKind(fd)
                     : isatty(fd)           ? "terminal"
                     : S_ISFIFO(st.st_mode) ? "pipe"
                                            : "file";
  if (gInheritedNoted) gKinds.push_back({fd, kind});
  return kind;
}

bool LineDescriptor(int fd) {
  std::string kind = DescriptorKind(fd);
  return kind == "socket" || kind == "terminal" || kind == "pipe";
}

bool IsNullDevice(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3);
}

DescriptorsSeen SeeDescriptors(const std::string& portDevice) {
  using StandardIo = DescriptorsSeen::StandardIo;
  DescriptorsSeen seen;
  seen.processGroup = getpgrp();
  seen.sessionLeader = getsid(0) > 0 ? getsid(0) : 0;
  for (int fd : OpenDescriptorsFrom3())
    if (DescriptorKind(fd) == std::string("socket")) seen.sockets.push_back(fd);

  const std::string inKind = DescriptorKind(STDIN_FILENO);
  const std::string outKind = DescriptorKind(STDOUT_FILENO);
  const bool inTerminal = inKind == "terminal", outTerminal = outKind == "terminal";
  if (!inTerminal && !outTerminal && !IsSocketKind(inKind) && !IsSocketKind(outKind)) return seen;
  struct stat in = {}, out = {};
  bool one = fstat(STDIN_FILENO, &in) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
             inKind == outKind && (inTerminal ? in.st_rdev == out.st_rdev : SameOpenFile(in, out));
  if (!one) {
    seen.standardIo = StandardIo::kNotOne;
    seen.described = "standard input is " + Described(STDIN_FILENO, inKind) +
                     " and standard output " + Described(STDOUT_FILENO, outKind);
    return seen;
  }
  seen.described = Described(STDIN_FILENO, inKind);
  if (!inTerminal) {
    seen.standardIo = inKind == "socket" ? StandardIo::kSocket : StandardIo::kNoConversation;
    return seen;
  }
  seen.standardIo = StandardIo::kTerminal;
  seen.standing = StandingOnTerminal(STDIN_FILENO);
  seen.portDevice = IsDevice(STDIN_FILENO, portDevice);
  if (seen.standing != TerminalStanding::kNotControlling && seen.sessionLeader > 0)
    seen.sessionAgeMs = SessionAgeMs(seen.sessionLeader);
  return seen;
}

TerminalStanding StandingOnTerminal(int fd) {
  // tcgetsid answers only for the controlling terminal.
  pid_t session = getsid(0);
  if (session < 0 || tcgetsid(fd) != session) return TerminalStanding::kNotControlling;
  if (session == getpid()) return TerminalStanding::kSessionLeader;
  // A session's leader cannot leave its process group, which has the
  // session's number: a door in it was put there by nobody who does job
  // control. A shell with job control gives every job a group of its own.
  if (getpgrp() != session) return TerminalStanding::kOwnJob;
  if (tcgetpgrp(fd) != session) return TerminalStanding::kBackground;
  return TerminalStanding::kLeadersGroup;
}

bool ControllingTerminalOfOwnSession(int fd) {
  TerminalStanding standing = StandingOnTerminal(fd);
  return standing == TerminalStanding::kSessionLeader ||
         standing == TerminalStanding::kLeadersGroup;
}
