// Which descriptors can be the caller's line: the kinds that carry a
// conversation, only those the door was started with, and standard input
// and output that are the caller's line by what they are (tried in child
// processes that set up their own session).
#include "platform/line/line_linux.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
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

// What StandardIoIsCallersLine answers.
enum class Answer {
  kLine,      // they are the caller's line
  kSaid,      // they are not, and it says why
  kNotLikeIt  // they are not, and nothing there looked like a caller's
};

// Runs `setUp` and then StandardIoIsCallersLine in a child process; its answer.
Answer AnswerInChild(const std::function<bool()>& setUp) {
  pid_t pid = fork();
  if (pid == 0) {
    if (!setUp()) _exit(2);
    std::string whyNot;
    if (StandardIoIsCallersLine(whyNot)) _exit(whyNot.empty() ? 10 : 3);
    _exit(whyNot.rfind("standard input", 0) == 0 ? 11 : whyNot.empty() ? 12 : 4);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  EXPECT_TRUE(code >= 10 && code <= 12) << status;
  return code == 10 ? Answer::kLine : code == 11 ? Answer::kSaid : Answer::kNotLikeIt;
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

// The terminal counts when the door leads its session, or when the leader
// runs it in its own process group in the foreground (a shell that does not
// exec the door); not when the door is a job of its own (a shell with job
// control) or in the background.
TEST(StandardIoIsCallersLine, OneSocketOrTheTerminalOfTheDoorsOwnSession) {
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
  struct Case {
    const char* name;
    std::function<bool()> setUp;
    Answer answer;
  };
  const Case cases[] = {
      {"one connected socket", [&] { return OnStandardIo(one.door, one.door); }, Answer::kLine},
      {"two sockets", [&] { return OnStandardIo(one.door, two.door); }, Answer::kSaid},
      {"a datagram socket", [&] { return OnStandardIo(datagramPair[0], datagramPair[0]); },
       Answer::kSaid},
      {"a pipe", [&] { return OnStandardIo(pipeFds[0], pipeFds[1]); }, Answer::kNotLikeIt},
      {"the controlling terminal of the door's own session",
       [&] { return lead() && OnStandardIo(slave, slave); }, Answer::kLine},
      {"a terminal of a new session, not the controlling one",
       [&] { return setsid() > 0 && OnStandardIo(slave, slave); }, Answer::kSaid},
      {"in the leader's process group in the foreground (sh -c without exec)",
       [&] {
         if (!lead()) return false;
         GoOnInChild();
         return OnStandardIo(slave, slave);
       },
       Answer::kLine},
      {"a job of its own in the foreground (a shell with job control)",
       [&] {
         if (!lead()) return false;
         GoOnInChild();
         signal(SIGTTOU, SIG_IGN);  // a job's group is given the terminal from the background
         return setpgid(0, 0) == 0 && tcsetpgrp(slave, getpgrp()) == 0 &&
                OnStandardIo(slave, slave);
       },
       Answer::kSaid},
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
       Answer::kSaid},
      {"the terminal in, a socket out", [&] { return OnStandardIo(slave, one.door); },
       Answer::kSaid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.answer, AnswerInChild(c.setUp));
  }
  for (int fd : {pipeFds[0], pipeFds[1], datagramPair[0], datagramPair[1]}) close(fd);
}
