// What a run leaves outside the two screens, end to end: addrex.log in the
// door's working directory, and standard error kept off the caller's
// connection when the BBS starts the door on it as standard input, output and
// error. The waits in here only guard against a hang; nothing is timed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fakes/door_call.h"
#include "tests/fakes/door_process.h"
#include "tests/fakes/emulation.h"
#include "tests/fakes/fd_helpers.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/test_node.h"

namespace {

constexpr int kGuardMs = 8000;

// The lines of the node's addrex.log without their time stamps and process
// ids ("<stamp> addrex[<pid>]: " is checked and cut off).
std::vector<std::string> DoorLogLines(const std::string& dir) {
  std::ifstream in(dir + "/addrex.log", std::ios::binary);
  std::vector<std::string> lines;
  const std::regex framed(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4} addrex\[\d+\]: (.*)$)");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, framed)) << line;
    lines.push_back(m.size() > 1 ? m[1].str() : line);
  }
  return lines;
}

const std::string kStart =
    "start: node 1, caller John Smith, drop file DOOR.SYS, line: socket on descriptor 3 (/H3)";

TEST(DoorLogLaunch, StartAndEndOfARun) {
  {
    SCOPED_TRACE("a normal run");
    SocketPair line;
    DoorCall call(line.door, line.caller, DoorProcess::LineAs::kDescriptor3, {"/H3"});
    ASSERT_TRUE(call.ReadToPrompt());
    WriteAll(line.caller, "\r");
    EXPECT_EQ(0, call.door.WaitForExit(kGuardMs));
    EXPECT_EQ((std::vector<std::string>{kStart, "end: normal end, exit code 0"}),
              DoorLogLines(call.node.path()));
  }
  {
    // The message the caller only saw flash past, for a BBS that logs
    // nothing but the exit code, on a machine without a system log.
    SCOPED_TRACE("a fatal end: the drop file is missing");
    TempDir node;
    node.Write("addrex.cfg", kTestNodeConfig);
    SocketPair line;
    DoorProcess door(node.path(), line.door, DoorProcess::LineAs::kDescriptor3, {"/H3"});
    EXPECT_EQ(1, door.WaitForExit(kGuardMs));
    EXPECT_EQ(
        (std::vector<std::string>{"end: HEY! DOOR.SYS Can't be opened for input!, exit code 1"}),
        DoorLogLines(node.path()));
  }
  if (geteuid() != 0) {
    SCOPED_TRACE("a directory the door cannot write to loses only the log");
    SocketPair line;
    DoorCall call(line.door, line.caller, DoorProcess::LineAs::kDescriptor3, {"/H3"});
    chmod(call.node.path().c_str(), 0500);
    ASSERT_TRUE(call.ReadToPrompt());
    WriteAll(line.caller, "\r");
    EXPECT_EQ(0, call.door.WaitForExit(kGuardMs));
    EXPECT_EQ(ReviewedStream(), call.stream + ReadRest(line.caller));
    EXPECT_FALSE(std::filesystem::exists(call.node.path() + "/addrex.log"));
    chmod(call.node.path().c_str(), 0700);
  }
}

// Two nodes share the door's directory, and both end at once (the BBS is
// stopped): the log holds each door's two lines whole.
TEST(DoorLogLaunch, TwoDoorsEndingAtOnceGiveWholeLines) {
  TempDir node;
  WriteTestNode(node);
  SocketPair first, second;
  DoorProcess a(node.path(), first.door, DoorProcess::LineAs::kDescriptor3, {"/H3"});
  DoorProcess b(node.path(), second.door, DoorProcess::LineAs::kDescriptor3, {"/H3"});
  std::string firstStream, secondStream;
  ASSERT_TRUE(ReadUntil(first.caller, DoorCall::kPromptEnd, firstStream));
  ASSERT_TRUE(ReadUntil(second.caller, DoorCall::kPromptEnd, secondStream));
  kill(a.pid(), SIGTERM);
  kill(b.pid(), SIGTERM);
  EXPECT_EQ(143, a.WaitForExit(kGuardMs));
  EXPECT_EQ(143, b.WaitForExit(kGuardMs));
  EXPECT_FALSE(a.EndedBySignal() || b.EndedBySignal());
  std::vector<std::string> lines = DoorLogLines(node.path());
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ((std::vector<std::string>{"end: signal 15, exit code 143",
                                      "end: signal 15, exit code 143", kStart, kStart}),
            lines);
}

// Everything the caller's end received until the door ended.
std::string AllReceived(int fd) {
  std::string got;
  char buf[4096];
  while (WaitReadable(fd, 200)) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// Started on the caller's connection as standard input, output and error,
// without /H0 (inetd; socat with a socket, or with a pty and setsid,ctty):
// an end before any line is chosen, or when none can be, still says nothing
// to the caller on standard error. The run log has the reason.
TEST(RunLogLaunch, StandardErrorThatIsTheCallersConnectionWithoutH0) {
  SKIP_UNDER_EMULATION(kNoControllingTerminalUnderQemu);
  struct Case {
    const char* name;
    bool terminal;
    bool dropFile;
    std::vector<std::string> args;
    std::string reason;
  };
  const Case cases[] = {
      {"a socket, no drop file", false, false, {}, "HEY! DOOR.SYS Can't be opened for input!"},
      {"a socket, /H9 with nothing there",
       false,
       true,
       {"/H9"},
       "You need a FOSSIL DRIVER to run this DOOR!"},
      {"the controlling terminal of the door's session, no drop file",
       true,
       false,
       {},
       "HEY! DOOR.SYS Can't be opened for input!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir node;
    if (c.dropFile)
      WriteTestNode(node);
    else
      node.Write("addrex.cfg", kTestNodeConfig);
    SocketPair socket;
    PtyPair pty;
    int door = c.terminal ? pty.slave : socket.door;
    int caller = c.terminal ? pty.master : socket.caller;
    // A terminal without cursor addressing: no sysop's screen is drawn on
    // it, so nothing but standard error could bring the message there.
    const char* term = std::getenv("TERM");
    std::string termBefore = term ? term : "";
    setenv("TERM", "dumb", 1);
    DoorProcess run(
        node.path(), door,
        c.terminal ? DoorProcess::LineAs::kControllingTerminal : DoorProcess::LineAs::kStandardIo,
        c.args, door);
    if (term)
      setenv("TERM", termBefore.c_str(), 1);
    else
      unsetenv("TERM");
    if (c.terminal) {
      close(pty.slave);
      pty.slave = -1;
    }
    EXPECT_EQ(1, run.WaitForExit(kGuardMs));
    std::string got = AllReceived(caller);
    EXPECT_EQ(std::string::npos, got.find("addrex:")) << got;
    std::vector<std::string> log = DoorLogLines(node.path());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ("end: " + c.reason + ", exit code 1", log.back());
  }
}

}  // namespace
