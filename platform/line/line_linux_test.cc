// Which descriptors can be the caller's line: the kinds that carry a
// conversation, only those the door was started with, and what standard
// input and output are and how a terminal there stands to the door's session
// (tried in child processes that set up their own session).
#include "platform/line/line_linux.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/fakes/emulation.h"
#include "tests/fakes/fd_helpers.h"
#include "tests/fakes/temp_dir.h"

namespace {

int Connected(int fd, const sockaddr_in& to) {
  return connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 ? fd : -1;
}

// What SeeDescriptors reports of standard input and output, as a child
// process passes it back in its exit code.
struct Report {
  DescriptorsSeen::StandardIo standardIo;
  TerminalStanding standing;
  bool operator==(const Report&) const = default;
};

// Runs `setUp` and then SeeDescriptors in a child process; what it saw.
Report SeenInChild(const std::function<bool()>& setUp) {
  pid_t pid = fork();
  if (pid == 0) {
    if (!setUp()) _exit(2);
    DescriptorsSeen seen = SeeDescriptors("");
    _exit(10 + 10 * static_cast<int>(seen.standardIo) + static_cast<int>(seen.standing));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  EXPECT_GE(code, 10) << status;
  code = code < 10 ? 0 : code - 10;
  return {static_cast<DescriptorsSeen::StandardIo>(code / 10),
          static_cast<TerminalStanding>(code % 10)};
}

// Forks; the parent waits for the child and passes its exit code on, so
// that the child is what the test looks at.
void GoOnInChild() {
  pid_t child = fork();
  if (child != 0) {
    int status = 0;
    waitpid(child, &status, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
  }
}

bool OnStandardIo(int in, int out) {
  return dup2(in, 0) == 0 && dup2(out, 1) == 1;
}

}  // namespace

TEST(LineDescriptor, KindsThatCarryAConversation) {
  SocketPair stream;
  PtyPair pty;
  int pipeFds[2];
  ASSERT_EQ(0, pipe2(pipeFds, O_CLOEXEC));
  sockaddr_in a, b, server;
  int udpPeer = LoopbackSocket(SOCK_DGRAM, b);
  int udp = Connected(LoopbackSocket(SOCK_DGRAM, a), b);
  int listening = LoopbackSocket(SOCK_STREAM, server);
  ASSERT_EQ(0, listen(listening, 4));
  int tcp = Connected(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), server);
  int unconnected = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int datagramPair[2], packetPair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, datagramPair));
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, packetPair));
  TempDir dir;
  dir.Write("file", "x");
  int file = open((dir.path() + "/file").c_str(), O_RDWR | O_CLOEXEC);
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  int closed = dup(file);
  close(closed);

  struct Case {
    const char* name;
    int fd;
    const char* kind;
    bool line;
  };
  const Case cases[] = {
      {"Unix stream socket", stream.door, "socket", true},
      {"connected TCP socket", tcp, "socket", true},
      {"terminal", pty.slave, "terminal", true},
      {"pipe", pipeFds[0], "pipe", true},
      {"connected UDP socket", udp, "datagram socket", false},
      {"Unix datagram socket", datagramPair[0], "datagram socket", false},
      {"Unix packet socket", packetPair[0], "packet socket", false},
      {"listening socket", listening, "listening socket", false},
      {"unconnected stream socket", unconnected, "unconnected socket", false},
      {"file", file, "file", false},
      {"/dev/null", null, "file", false},
      {"not open", closed, "not open", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.fd, 0);
    EXPECT_EQ(std::string(c.kind), DescriptorKind(c.fd));
    EXPECT_EQ(c.line, LineDescriptor(c.fd));
    EXPECT_EQ(c.line, OpenCallerLine(c.fd, -1) != nullptr);
  }
  for (int fd : {pipeFds[0], pipeFds[1], udp, udpPeer, listening, tcp, unconnected, datagramPair[0],
                 datagramPair[1], packetPair[0], packetPair[1], file, null})
    if (fd >= 0) close(fd);
}

// A descriptor opened after the start (the sysop's terminal opened again,
// the system log's socket), close-on-exec as the door opens all of its own,
// is never the line, whatever it is. One passed through exec has the flag
// clear.
TEST(LineDescriptor, OnlyDescriptorsTheDoorWasStartedWith) {
  SocketPair before;
  ASSERT_EQ(0, fcntl(before.door, F_SETFD, 0));  // as exec leaves what it passes
  NoteInheritedDescriptors();
  SocketPair after;
  EXPECT_EQ(std::string("socket"), DescriptorKind(before.door));
  EXPECT_TRUE(LineDescriptor(before.door));
  EXPECT_EQ(std::string("not passed to the door"), DescriptorKind(after.door));
  EXPECT_FALSE(LineDescriptor(after.door));
  EXPECT_EQ(nullptr, OpenCallerLine(after.door, -1));
  ForgetInheritedDescriptors();
  EXPECT_TRUE(LineDescriptor(after.door));
}

// What standard input and output are, and how a terminal there stands to the
// door's session: led by the door, the leader's own process group in the
// foreground (a shell that does not exec the door, or a BBS on its console),
// a job of its own (a shell with job control) or the background.
TEST(SeeDescriptors, StandardInputAndOutput) {
  SKIP_UNDER_EMULATION(kNoControllingTerminalUnderQemu);
  SocketPair one, two;
  PtyPair pty;
  int pipeFds[2];
  ASSERT_EQ(0, pipe2(pipeFds, O_CLOEXEC));
  int datagramPair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, datagramPair));
  int slave = pty.slave;
  // A new session on the terminal, as a BBS or a shell that leads it has.
  auto lead = [&] { return setsid() > 0 && ioctl(slave, TIOCSCTTY, 0) == 0; };
  using IO = DescriptorsSeen::StandardIo;
  using TS = TerminalStanding;
  struct Case {
    const char* name;
    std::function<bool()> setUp;
    Report seen;
  };
  const Case cases[] = {
      {"one connected socket",
       [&] { return OnStandardIo(one.door, one.door); },
       {IO::kSocket, TS::kNotControlling}},
      {"two sockets",
       [&] { return OnStandardIo(one.door, two.door); },
       {IO::kNotOne, TS::kNotControlling}},
      {"a datagram socket",
       [&] { return OnStandardIo(datagramPair[0], datagramPair[0]); },
       {IO::kNoConversation, TS::kNotControlling}},
      {"a pipe",
       [&] { return OnStandardIo(pipeFds[0], pipeFds[1]); },
       {IO::kNothing, TS::kNotControlling}},
      {"the controlling terminal of the door's own session",
       [&] { return lead() && OnStandardIo(slave, slave); },
       {IO::kTerminal, TS::kSessionLeader}},
      {"a terminal of a new session, not the controlling one",
       [&] { return setsid() > 0 && OnStandardIo(slave, slave); },
       {IO::kTerminal, TS::kNotControlling}},
      {"in the leader's process group in the foreground (sh -c without exec)",
       [&] {
         if (!lead()) return false;
         GoOnInChild();
         return OnStandardIo(slave, slave);
       },
       {IO::kTerminal, TS::kLeadersGroup}},
      {"a job of its own in the foreground (a shell with job control)",
       [&] {
         if (!lead()) return false;
         GoOnInChild();
         signal(SIGTTOU, SIG_IGN);  // a job's group is given the terminal from the background
         return setpgid(0, 0) == 0 && tcsetpgrp(slave, getpgrp()) == 0 &&
                OnStandardIo(slave, slave);
       },
       {IO::kTerminal, TS::kOwnJob}},
      {"in the leader's process group in the background",
       [&] {
         if (!lead()) return false;
         pid_t other = fork();
         if (other == 0) {  // a foreground job that stays until the test ends
           setpgid(0, 0);
           pause();
           _exit(0);
         }
         setpgid(other, other);
         signal(SIGTTOU, SIG_IGN);
         bool set = tcsetpgrp(slave, other) == 0;
         GoOnInChild();
         return set && OnStandardIo(slave, slave);
       },
       {IO::kTerminal, TS::kBackground}},
      {"the terminal in, a socket out",
       [&] { return OnStandardIo(slave, one.door); },
       {IO::kNotOne, TS::kNotControlling}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.seen == SeenInChild(c.setUp));
  }
  for (int fd : {pipeFds[0], pipeFds[1], datagramPair[0], datagramPair[1]}) close(fd);
}

// The terminal is compared with the port's device by device number, so a
// device path that names the same terminal (another name of it) matches;
// the session's age is how long before the door its leader started, here at
// least the time the leader waited before it started the door; connected
// stream sockets passed on descriptors 3 and up are listed, other kinds and
// close-on-exec descriptors are not.
TEST(SeeDescriptors, PortDeviceSessionAgeAndSockets) {
  SKIP_UNDER_EMULATION(kNoControllingTerminalUnderQemu);
  PtyPair pty, other;
  SocketPair passed, own;
  int datagramPair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, datagramPair));
  const std::string name = ttyname(pty.slave), otherName = ttyname(other.slave);
  TempDir dir;
  const std::string link = dir.path() + "/modem";
  ASSERT_EQ(0, symlink(name.c_str(), link.c_str()));
  pid_t pid = fork();
  if (pid == 0) {
    if (setsid() < 0 || ioctl(pty.slave, TIOCSCTTY, 0) != 0 || !OnStandardIo(pty.slave, pty.slave))
      _exit(2);
    timespec wait{0, 300 * 1000 * 1000};
    while (nanosleep(&wait, &wait) != 0) {
    }
    GoOnInChild();
    // As the door is started: what the BBS passed has close-on-exec clear.
    if (dup2(passed.door, 7) != 7 || dup2(datagramPair[0], 8) != 8 || dup2(own.door, 9) != 9 ||
        fcntl(9, F_SETFD, FD_CLOEXEC) != 0)
      _exit(3);
    NoteInheritedDescriptors();
    int code = 0;
    DescriptorsSeen seen = SeeDescriptors(link);
    if (!seen.portDevice) code |= 4;
    if (SeeDescriptors(otherName).portDevice || SeeDescriptors("").portDevice) code |= 8;
    if (seen.sessionAgeMs < 290) code |= 16;
    if (seen.sessionLeader != getsid(0) || seen.processGroup != getpgrp()) code |= 32;
    bool sevenListed = false;
    for (int fd : seen.sockets) {
      if (fd == 7) sevenListed = true;
      if (fd == 8 || fd == 9) code |= 64;
    }
    if (!sevenListed) code |= 128;
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(0, WEXITSTATUS(status));
  close(datagramPair[0]);
  close(datagramPair[1]);
}

TEST(SerialDevicePath, PortsCountFromZero) {
  EXPECT_EQ("/dev/ttyS0", SerialDevicePath(0));
  EXPECT_EQ("/dev/ttyS7", SerialDevicePath(7));
  EXPECT_EQ("", SerialDevicePath(-1));
}
