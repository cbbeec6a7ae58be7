#include "platform/line/line_linux.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/line/line_fd.h"
#include "platform/line/port_map.h"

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

// Why terminal `fd`, which standard input and output both are, is not the
// caller's line; empty when it is.
std::string TerminalNotTaken(int fd) {
  switch (StandingOnTerminal(fd)) {
    case TerminalStanding::kSessionLeader:
    case TerminalStanding::kLeadersGroup:
      return "";
    case TerminalStanding::kNotControlling:
      return "which is not the controlling terminal of the door's session";
    case TerminalStanding::kOwnJob:
      return "on which the door runs in a process group of its own (" + std::to_string(getpgrp()) +
             ", the session's leader is " + std::to_string(getsid(0)) +
             "): a shell with job control started it as a job, as at a sysop's prompt";
    case TerminalStanding::kBackground:
      return "on which the door runs in the background";
  }
  return "";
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

bool StandardIoIsCallersLine(std::string& whyNot) {
  whyNot.clear();
  const std::string inKind = DescriptorKind(STDIN_FILENO);
  const std::string outKind = DescriptorKind(STDOUT_FILENO);
  const bool inTerminal = inKind == "terminal", outTerminal = outKind == "terminal";
  if (!inTerminal && !outTerminal && !IsSocketKind(inKind) && !IsSocketKind(outKind)) return false;
  struct stat in = {}, out = {};
  bool one = fstat(STDIN_FILENO, &in) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
             inKind == outKind && (inTerminal ? in.st_rdev == out.st_rdev : SameOpenFile(in, out));
  if (!one) {
    whyNot = "standard input is " + Described(STDIN_FILENO, inKind) + " and standard output " +
             Described(STDOUT_FILENO, outKind) + ", not one socket or one terminal";
    return false;
  }
  std::string why;
  if (inTerminal) {
    why = TerminalNotTaken(STDIN_FILENO);
  } else if (inKind != "socket") {
    why = "which cannot carry a conversation";
  }
  if (why.empty()) return true;
  whyNot = "standard input and output are " + Described(STDIN_FILENO, inKind) + ", " + why;
  return false;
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
