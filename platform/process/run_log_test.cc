#include "platform/process/run_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/error_pipe.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/fd_helpers.h"
#include "tests/fakes/temp_dir.h"

namespace {

TEST(RunLog, MessageIsOnePlainLineOnStandardError) {
  struct Case {
    const char* name;
    std::string message;
    std::string line;
  };
  const Case cases[] = {
      {"as it is", "HEY! DOOR.SYS Can't be opened for input!",
       "addrex: HEY! DOOR.SYS Can't be opened for input!\n"},
      {"no escape codes or line ends", "\x1b[1;31mBad\r\nname\a", "addrex: [1;31mBadname\n"},
      {"code page 437 as UTF-8", "Caf\x82 \xb0", "addrex: Caf\xc3\xa9 \xe2\x96\x91\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    Platform().terminal = nullptr;  // headless
    ErrorPipe err;
    SetRunLogForTest(RecordSystemLog, err.write);
    RunLogEndMessage(PString(c.message));
    EXPECT_EQ(c.line, err.Said());
  }
}

// A name of the system (a drop file's) in a log line: UTF-8 as it is, what
// could end the line or steer a reader's terminal written out.
TEST(RunLog, LogSafeTextWritesControlsOut) {
  struct Case {
    const char* name;
    std::string text;
    std::string safe;
  };
  const Case cases[] = {
      {"plain", "/srv/bbs/node1/DOOR.SYS", "/srv/bbs/node1/DOOR.SYS"},
      {"UTF-8 letters", "/srv/Zo\xc3\xab/\xe2\x82\xac\xf0\x9f\x93\xab",
       "/srv/Zo\xc3\xab/\xe2\x82\xac\xf0\x9f\x93\xab"},
      {"escape, line end, delete", "a\x1b[31m\nb\x7f", "a\\x1b[31m\\x0ab\\x7f"},
      {"C1 control in UTF-8",
       "a\xc2\x9b"
       "2J",
       "a\\xc2\\x9b2J"},
      {"no UTF-8: stray, overlong, surrogate, cut short", "\xff\xc0\xaf\xed\xa0\x80\xe2\x82",
       "\\xff\\xc0\\xaf\\xed\\xa0\\x80\\xe2\\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.safe, LogSafeText(c.text));
  }
}

TEST(RunLog, NeverOnTheCallersLine) {
  SocketPair socket;
  PtyPair pty;
  // The same terminal opened a second time: another open file, the same device.
  int ptyAgain = open(ttyname(pty.slave), O_RDWR | O_NOCTTY);
  ASSERT_GE(ptyAgain, 0);
  int socketCopy = dup(socket.door);
  struct Case {
    const char* name;
    int errorFd;
    int lineRead, lineWrite;
  };
  const Case cases[] = {
      {"the socket itself", socket.door, socket.door, socket.door},
      {"a copy of the socket", socketCopy, socket.door, socket.door},
      {"the terminal opened again", ptyAgain, pty.slave, pty.slave},
      {"standard output of /H0", pty.slave, -1, pty.slave},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    Platform().terminal = nullptr;
    SetRunLogForTest(RecordSystemLog, c.errorFd);
    RunLogCallerLine(c.lineRead, c.lineWrite);
    RunLogEndMessage("You need a FOSSIL DRIVER to run this DOOR!");
    // The reason still reaches the system log.
    RunLogEnd(1);
    EXPECT_EQ(
        (std::vector<std::string>{"end: You need a FOSSIL DRIVER to run this DOOR!, exit code 1"}),
        SystemLogLines());
  }
  EXPECT_FALSE(WaitReadable(socket.caller, 100));  // nothing reached the caller
  EXPECT_FALSE(WaitReadable(pty.master, 100));
  close(ptyAgain);
  close(socketCopy);
}

TEST(RunLog, AnotherTerminalOrFileIsFree) {
  PtyPair caller;
  PtyPair other;
  FreshDoor fresh;
  Platform().terminal = nullptr;
  SetRunLogForTest(RecordSystemLog, other.slave);
  RunLogCallerLine(caller.slave, caller.slave);
  RunLogEndMessage("No activity in 5 minutes - quitting!");
  std::string got;
  EXPECT_TRUE(ReadUntil(other.master, "quitting!", got)) << got;
  EXPECT_FALSE(WaitReadable(caller.master, 100));
}

TEST(RunLog, EndLineOncePerRunAndNoneWithoutARun) {
  {
    SCOPED_TRACE("no run: the help screen");
    FreshDoor fresh;
    RunLogEnd(1);
    EXPECT_TRUE(SystemLogLines().empty());
  }
  struct Case {
    const char* name;
    int code;
    const char* reason;  // nullptr: none given
    const char* end;
  };
  constexpr Case kCases[] = {
      {"normal", 0, nullptr, "end: normal end, exit code 0"},
      {"hang-up", 0, "the caller hung up", "end: the caller hung up, exit code 0"},
      {"signal", 143, nullptr, "end: signal 15, exit code 143"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    RunLogStart("node 1");
    if (c.reason) RunLogEndReason(c.reason);
    RunLogEnd(c.code);
    RunLogEnd(c.code);  // a second end (an exit routine that ends again) adds nothing
    EXPECT_EQ((std::vector<std::string>{"start: node 1", c.end}), SystemLogLines());
  }
}

}  // namespace

namespace {

TEST(RunLog, FullStandardErrorNeverHoldsTheDoor) {
  FreshDoor fresh;
  Platform().terminal = nullptr;
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  // Fill the pipe as a BBS that never reads its door's standard error would.
  int flags = fcntl(fds[1], F_GETFL);
  fcntl(fds[1], F_SETFL, flags | O_NONBLOCK);
  std::string block(65536, 'x');
  while (write(fds[1], block.data(), block.size()) > 0) {
  }
  fcntl(fds[1], F_SETFL, flags);  // blocking again, as the BBS left it
  SetRunLogForTest(RecordSystemLog, fds[1]);
  RunLogEndMessage("You ran out of time!");  // returns: the line is lost
  RunLogEnd(0);
  EXPECT_EQ("end: You ran out of time!, exit code 0", SystemLogLines().back());
  close(fds[0]);
  close(fds[1]);
}

}  // namespace

namespace {

// A datagram socket bound at `path`, standing for the system log's; -1 when
// it cannot be had.
int BoundLogSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// 200 end lines in a burst, as 200 doors ending at once send them: the
// system log's queue holds only a few datagrams (net.unix.max_dgram_qlen, 10
// by default) and its reader takes them one at a time. Every line still
// arrives: a send that finds the queue full is tried again as it empties.
TEST(RunLog, EndLinesSurviveABurst) {
  TempDir dir;
  const std::string path = dir.path() + "/log";
  int log = BoundLogSocket(path);
  ASSERT_GE(log, 0);
  constexpr int kDoors = 200;
  std::set<std::string> received;
  std::thread reader([&] {
    char datagram[1024];
    // Ends when every line has come (or none comes for the guard's while).
    while (received.size() < static_cast<std::size_t>(kDoors) && WaitReadable(log)) {
      ssize_t n = recv(log, datagram, sizeof datagram, 0);
      if (n > 0) received.insert(std::string(datagram, static_cast<std::size_t>(n)));
    }
  });
  for (int d = 0; d < kDoors; ++d)
    SendSystemLogLine(path.c_str(), LOG_ERR, "end: door " + std::to_string(d) + ", exit code 143");
  reader.join();
  close(log);
  ASSERT_EQ(static_cast<std::size_t>(kDoors), received.size());
  EXPECT_NE(std::string::npos,
            received.begin()->find(" addrex[" + std::to_string(getpid()) + "]: end: door "))
      << *received.begin();
  EXPECT_EQ(0u, received.begin()->find("<11>"));  // user.err
}

// A log whose queue stays full costs the line, never a hang.
TEST(RunLog, ASystemLogThatNeverReadsLosesTheLine) {
  TempDir dir;
  const std::string path = dir.path() + "/log";
  int log = BoundLogSocket(path);
  ASSERT_GE(log, 0);
  for (int d = 0; d < 20; ++d) SendSystemLogLine(path.c_str(), LOG_INFO, "end: normal end");
  close(log);
}

}  // namespace
