// What a run leaves outside the two screens, end to end: addrex.log in the
// door's working directory, and standard error kept off the caller's
// connection when the BBS starts the door on it as standard input, output and
// error. The waits in here only guard against a hang; nothing is timed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// A call on a socket (/H3) in `node`, taken to the prompt and ended with
// Enter.
void CallEndedWithEnter(const TempDir& node) {
  SocketPair line;
  DoorProcess door(node.path(), line.door, DoorProcess::LineAs::kDescriptor3, {"/H3"});
  std::string stream;
  ASSERT_TRUE(ReadUntil(line.caller, DoorCall::kPromptEnd, stream));
  WriteAll(line.caller, "\r");
  EXPECT_EQ(0, door.WaitForExit(kGuardMs));
}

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
        (std::vector<std::string>{
            "start: node 1, drop file " + node.path() + "/DOOR.SYS (not opened), line: not chosen",
            "end: HEY! DOOR.SYS Can't be opened for input! (looked for " + node.path() +
                "/DOOR.SYS, node 1), exit code 1"}),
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

// A drop file that is not there: both lines name the Linux path that the
// door tried, folders as they are on the disk or, where none matches, as the
// sysop wrote them; never the upper-cased DOS form of the /D option.
TEST(DoorLogLaunch, AMissingDropFileIsNamedAsTheDoorLookedForIt) {
  struct MissingCase {
    const char* name;
    const char* folderOnDisk;  // made in the node; nullptr: none
    const char* folderGiven;   // after "/D<node>/"
    const char* type;          // line 3 of addrex.cfg
    const char* lookedFor;     // after "<node>/"
    const char* endLine;       // the end line's message, with %s for the path
  };
  const MissingCase cases[] = {
      {"a folder given in upper case", "node1", "NODE1", "DOOR.SYS", "node1/DOOR.SYS",
       "HEY! DOOR.SYS Can't be opened for input! (looked for %s, node 1)"},
      {"a folder that does not exist", nullptr, "nosuchdir", "DOOR32.SYS", "nosuchdir/DOOR32.SYS",
       "HEY! DOOR32.SYS Can't be opened for input! (looked for %s, node 1)"},
      {"a folder in mixed case, given in lower case", "Node1", "node1", "DORINFO.DEF",
       "Node1/DORINFO1.DEF",
       "HEY! DORINFO1.DEF Can't be opened for input! (looked for %s, then the one "
       "DORINFO*.DEF beside it, node 1)"},
  };
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir node;
    node.Write("addrex.cfg",
               std::string("Test BBS\r\nSam Sysop\r\n") + c.type + "\r\n0\r\n\r\ntest-bbs.org\r\n");
    if (c.folderOnDisk) {
      ASSERT_EQ(0, mkdir((node.path() + "/" + c.folderOnDisk).c_str(), 0700));
    }
    SocketPair line;
    DoorProcess door(node.path(), line.door, DoorProcess::LineAs::kDescriptor3,
                     {"/D" + node.path() + "/" + c.folderGiven, "/N1", "/H3"});
    EXPECT_EQ(1, door.WaitForExit(kGuardMs));
    const std::string path = node.path() + "/" + c.lookedFor;
    std::string end = c.endLine;
    end.replace(end.find("%s"), 2, path);
    EXPECT_EQ((std::vector<std::string>{
                  "start: node 1, drop file " + path + " (not opened), line: not chosen",
                  "end: " + end + ", exit code 1"}),
              DoorLogLines(node.path()));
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

const std::string kProbeAsked = "\x1b[6n";
const std::string kEndedDuringProbe =
    ", characters: not known (the run ended while /UA waited for the terminal's answer)";
const std::string kBbsEnded =
    "end: the BBS ended the door (SIGHUP with the caller's line still open: its caller hung up, "
    "or it stopped the door), exit code 129";

// Ends before the start line was written, and the BBS's SIGHUP, each still
// leave a start and an end line that say what was known and why it ended.
TEST(DoorLogLaunch, EveryRunLeavesBothLines) {
  enum class Wait { kProbe, kPrompt, kDropFileRead };
  struct Case {
    const char* name;
    bool pty;   // the caller's line: a pseudo-terminal as /H0 (else a socket as /H3)
    bool fifo;  // DOOR.SYS is a FIFO whose writer never writes
    std::vector<std::string> args;
    Wait wait;  // what the door is doing when the signal comes
    int signal;
    std::vector<std::string> lines;
  };
  const std::string ptyStart =
      "start: node 1, caller John Smith, drop file DOOR.SYS, line: terminal on standard input and "
      "output (/H0)";
  const Case cases[] = {
      {"SIGTERM during the /UA wait",
       false,
       false,
       {"/H3", "/UA"},
       Wait::kProbe,
       SIGTERM,
       {kStart + kEndedDuringProbe, "end: signal 15, exit code 143"}},
      {"the BBS's SIGHUP during the /UA wait",
       false,
       false,
       {"/H3", "/UA"},
       Wait::kProbe,
       SIGHUP,
       {kStart + kEndedDuringProbe, kBbsEnded}},
      {"the BBS's SIGHUP with its pseudo-terminal still open",
       true,
       false,
       {"/H0"},
       Wait::kPrompt,
       SIGHUP,
       {ptyStart, kBbsEnded}},
      {"SIGTERM while a FIFO drop file keeps the read waiting",
       false,
       true,
       {"/H3"},
       Wait::kDropFileRead,
       SIGTERM,
       {"start: node 1, drop file DOOR.SYS (not read to its end), line: not chosen",
        "end: signal 15, exit code 143"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir node;
    WriteTestNode(node);
    int writer = -1;
    if (c.fifo) {
      std::filesystem::remove(node.path() + "/DOOR.SYS");
      ASSERT_EQ(0, mkfifo((node.path() + "/DOOR.SYS").c_str(), 0644));
      writer = open((node.path() + "/DOOR.SYS").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    SocketPair socket;
    PtyPair pty;
    DoorProcess door(
        node.path(), c.pty ? pty.slave : socket.door,
        c.pty ? DoorProcess::LineAs::kControllingTerminal : DoorProcess::LineAs::kDescriptor3,
        c.args);
    const int caller = c.pty ? pty.master : socket.caller;
    std::string got;
    if (c.wait != Wait::kDropFileRead) {
      ASSERT_TRUE(
          ReadUntil(caller, c.wait == Wait::kProbe ? kProbeAsked : DoorCall::kPromptEnd, got));
    } else {
      for (int i = 0; i < 400 && !DoorHasOpen(door.pid(), node.path() + "/DOOR.SYS"); ++i)
        usleep(10000);
      ASSERT_TRUE(DoorHasOpen(door.pid(), node.path() + "/DOOR.SYS"));
    }
    kill(door.pid(), c.signal);
    EXPECT_EQ(128 + c.signal, door.WaitForExit(kGuardMs));
    EXPECT_FALSE(door.EndedBySignal());
    EXPECT_EQ(c.lines, DoorLogLines(node.path()));
    if (writer >= 0) close(writer);
  }
}

// A drop file's name is the BBS's, or anyone's who can write in its
// directory: one named to look like a log line of its own, with a colour
// change in front, is the one DORINFO*.DEF there. The start line names it on
// one line, its control bytes written out.
TEST(DoorLogLaunch, ADropFileNameCannotForgeALine) {
  TempDir node;
  node.Write("addrex.cfg", TestNodeConfig("DORINFO.DEF"));
  const std::string forged = "2026-12-17 01:50:03 +0000 addrex[1]: end: normal end, exit code 0";
  node.Write("DORINFO\x1b[31m\n" + forged + "\n.DEF",
             JoinedLines({"TEST BBS", "SAM", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "JOHN",
                          "SMITH", "SPRINGFIELD", "1", "30", "60"}));
  CallEndedWithEnter(node);
  std::ifstream in(node.path() + "/addrex.log", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::string::npos, text.find('\x1b'));
  EXPECT_EQ((std::vector<std::string>{
                "start: node 1, caller JOHN SMITH, drop file DORINFO\\x1b[31m\\x0a" + forged +
                    "\\x0a.DEF, line: socket on descriptor 3 (/H3)",
                "end: normal end, exit code 0"}),
            DoorLogLines(node.path()));
}

// addrex.log is full, and a directory stands at addrex.log.1, where the full
// log would go: the log is begun anew in place, with a line that says why,
// instead of growing for good.
TEST(DoorLogLaunch, ADirectoryAtTheOldLogsNameCannotStopTheTurnOver) {
  TempDir node;
  WriteTestNode(node);
  // 10 bytes short of 1 MiB: the run's first line takes it past.
  constexpr std::size_t kFull = 1024 * 1024 - 10;
  std::string full;
  while (full.size() + 200 < kFull) full += std::string(99, 'x') + "\n";
  full += std::string(kFull - full.size() - 1, 'x') + "\n";
  node.Write("addrex.log", full);
  ASSERT_EQ(0, mkdir((node.path() + "/addrex.log.1").c_str(), 0700));
  CallEndedWithEnter(node);
  ASSERT_LT(std::filesystem::file_size(node.path() + "/addrex.log"), 1024u);
  EXPECT_EQ((std::vector<std::string>{
                "log: addrex.log.1 cannot take the full log (Is a directory): the log was begun "
                "anew",
                kStart, "end: normal end, exit code 0"}),
            DoorLogLines(node.path()));
  EXPECT_TRUE(std::filesystem::is_directory(node.path() + "/addrex.log.1"));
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
    WriteTestConfig(node, c.dropFile);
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
    EXPECT_TRUE(log.back().starts_with("end: " + c.reason)) << log.back();
    EXPECT_TRUE(log.back().ends_with(", exit code 1")) << log.back();
  }
}

// /H0 with standard output and error sent to one log file (`>log 2>&1`, as
// daemons log): the caller types on standard input, and the file is no
// caller's line, so the door's lines on standard error reach it.
TEST(RunLogLaunch, StandardErrorToTheSameLogFileAsOutputWithH0) {
  struct Case {
    const char* name;
    bool dropFile;
    std::size_t lines;     // lines on standard error
    std::string lastLine;  // the last of them
  };
  const Case cases[] = {
      {"a missing drop file", false, 1, "addrex: HEY! DOOR.SYS Can't be opened for input! "},
      // Standard output is no line for the caller: what it is, then the end.
      {"standard output a file", true, 2, "addrex: You need a FOSSIL DRIVER to run this DOOR!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir node;
    WriteTestConfig(node, c.dropFile);
    TempDir logs;
    const std::string logPath = logs.path() + "/door.log";
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(log, 0);
    SocketPair line;
    DoorProcess run(node.path(), line.door, DoorProcess::LineAs::kStandardInput, {"/H0"}, log);
    close(log);
    EXPECT_EQ(1, run.WaitForExit(kGuardMs));
    std::ifstream in(logPath, std::ios::binary);
    std::vector<std::string> got;
    for (std::string text; std::getline(in, text);) got.push_back(text);
    ASSERT_EQ(c.lines, got.size());
    for (const std::string& text : got) EXPECT_TRUE(text.starts_with("addrex: ")) << text;
    EXPECT_TRUE(got.back().starts_with(c.lastLine)) << got.back();
    EXPECT_EQ("", AllReceived(line.caller));
  }
}

}  // namespace
