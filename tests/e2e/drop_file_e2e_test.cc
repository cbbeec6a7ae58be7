// Drop files as Linux BBS packages write them, and the door's own reports,
// end to end with the built door: DOOR32.SYS handing over the caller's
// socket with no /H, DORINFOA.DEF for node 10, 65535 minutes, every fatal end
// of a headless run read back from standard error, and standard error that is
// the caller's own terminal under /H0. The waits only guard against a hang.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fakes/door_process.h"
#include "tests/fakes/fd_helpers.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/test_node.h"

namespace {

const std::string kPromptEnd = "To continue";
constexpr int kGuardMs = 20000;

std::string Config(const std::string& type, const std::string& rate = "0") {
  return "Test BBS\r\nSam Sysop\r\n" + type + "\r\n" + rate + "\r\n\r\ntest-bbs.org\r\n";
}

std::string Lines(const std::vector<std::string>& lines, const std::string& eol = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + eol;
  return text;
}

std::string Door32(const std::string& commType, const std::string& handle,
                   const std::string& minutes = "60") {
  return Lines(TestDoor32SysLines(commType, handle, minutes));
}

std::string DoorSys(const std::string& port, const std::string& minutes = "60") {
  return Lines({port, "38400", "8",          "1",           "38400",    "Y",        "Y",
                "Y",  "Y",     "John Smith", "Springfield", "555-0100", "555-0100", "",
                "30", "1",     "12/16/26",   "3600",        minutes,    "GR"});
}

std::string Dorinfo(const std::string& minutes) {
  return Lines({"TEST BBS", "SAM", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "JOHN", "SMITH",
                "SPRINGFIELD", "1", "30", minutes});
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A call on a socket handed over as descriptor 3: reads the screen up to the
// prompt, presses Enter and returns what came before the key.
std::string ScreenOfCall(const TempDir& node, std::vector<std::string> args, int& exitCode) {
  SocketPair pair;
  DoorProcess door(node.path(), pair.door, DoorProcess::LineAs::kDescriptor3, std::move(args));
  std::string stream;
  EXPECT_TRUE(ReadUntil(pair.caller, kPromptEnd, stream));
  WriteAll(pair.caller, "\r");
  exitCode = door.WaitForExit(kGuardMs);
  return stream;
}

TEST(DropFileLaunch, Door32SysHandleWithoutHDrawsTheScreen) {
  TempDir node;
  node.Write("addrex.cfg", Config("DOOR32.SYS"));
  node.Write("door32.sys", Door32("2", "3"));
  int code = -2;
  std::string screen = ScreenOfCall(node, {"/D" + node.path()}, code);
  EXPECT_EQ(0, code);
  std::string reviewed = ReviewedStream();
  // The same bytes as a DOOR.SYS caller on /H3, up to the prompt.
  EXPECT_EQ(reviewed.substr(0, screen.size()), screen);
  EXPECT_NE(std::string::npos, screen.find("john.smith@test-bbs.org"));
}

TEST(DropFileLaunch, NodeTenReadsDorinfoA) {
  TempDir node;
  node.Write("addrex.cfg", Config("DORINFO.DEF"));
  node.Write("DORINFOA.DEF", Dorinfo("60"));
  int code = -2;
  std::string screen = ScreenOfCall(node, {"/D" + node.path(), "/N10", "/H3"}, code);
  EXPECT_EQ(0, code);
  EXPECT_NE(std::string::npos, screen.find("john.smith@test-bbs.org"));
}

TEST(DropFileLaunch, UnlimitedMinutesGiveANormalRun) {
  struct Case {
    const char* name;
    std::string type, file, text;
  };
  const Case cases[] = {
      {"DORINFO 65535", "DORINFO.DEF", "DORINFO1.DEF", Dorinfo("65535")},
      {"DOOR.SYS 65535", "DOOR.SYS", "DOOR.SYS", DoorSys("COM1:", "65535")},
      {"DOOR32.SYS 65535", "DOOR32.SYS", "DOOR32.SYS", Door32("2", "3", "65535")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir node;
    node.Write("addrex.cfg", Config(c.type));
    node.Write(c.file, c.text);
    int code = -2;
    std::string screen = ScreenOfCall(node, {"/D" + node.path(), "/H3"}, code);
    EXPECT_EQ(0, code);  // the key ended it, not the clock
    EXPECT_NE(std::string::npos, screen.find("john.smith@test-bbs.org"));
  }
}

// Every end that is an error, run headless as a BBS runs the door, with
// standard error to a file: exit code 1 (0 for the time-out) and the
// message there as one readable line.
TEST(DropFileLaunch, FatalEndsAreReadableOnStandardError) {
  struct Case {
    const char* name;
    std::string config;  // "" for none
    std::string dropName, dropText;
    std::vector<std::string> args;
    int code;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"no addrex.cfg",
       "",
       "",
       "",
       {},
       1,
       {"addrex: HEY! Can't Load \"addrex.cfg\", which is the Config File! (looked in <node>, the "
        "door's working directory: a launch line without \"cd\" to the directory of addrex.cfg "
        "is the usual cause)"}},
      {"bad drop-file type",
       Config("DOOR.SIS"),
       "",
       "",
       {},
       1,
       {"addrex: The Drop file type you specified, \"DOOR.SIS\", is not valid! Valid types are: "
        "LOCAL, DOOR.SYS, DORINFO.DEF and DOOR32.SYS."}},
      {"bad rate",
       Config("DOOR.SYS", "1200"),
       "",
       "",
       {},
       1,
       {"addrex: BPS Rate in config file, \"addrex.cfg\", is not valid! Valid rates are: 2400, "
        "4800, 9600, 19200, 38400, 57600, and 115200."}},
      {"no DOOR.SYS",
       Config("DOOR.SYS"),
       "",
       "",
       {"/H3"},
       1,
       {"addrex: HEY! DOOR.SYS Can't be opened for input! (looked for <node>/DOOR.SYS, node 1)"}},
      {"no DORINFO",
       Config("DORINFO.DEF"),
       "",
       "",
       {"/N12", "/H3"},
       1,
       {"addrex: HEY! DORINFO12.DEF Can't be opened for input! (looked for "
        "<node>/DORINFO12.DEF, <node>/DORINFOC.DEF, then the one DORINFO*.DEF beside it, node "
        "12)"}},
      {"line handle not open",
       Config("DOOR.SYS"),
       "DOOR.SYS",
       DoorSys("COM1:"),
       {"/H9"},
       1,
       {"addrex: /H9 names no terminal, pipe or connected stream socket (descriptor 9: not "
        "open): give the descriptor of the caller's connection, or /H0 for standard input and "
        "output",
        "addrex: You need a FOSSIL DRIVER to run this DOOR!"}},
      {"malformed /H",
       Config("DOOR.SYS"),
       "DOOR.SYS",
       DoorSys("COM1:"),
       {"/Habc"},
       1,
       {"addrex: Bad line handle \"/HABC\": give /H<descriptor>, or /H0 for stdin/stdout."}},
      {"ENiGMA's DOOR32.SYS without /H",
       Config("DOOR32.SYS"),
       "DOOR32.SYS",
       Door32("2", "-1"),
       {},
       1,
       {"addrex: DOOR32.SYS names no socket or terminal for the caller (comm type 2, handle -1: "
        "not open): give /H0 for a BBS that runs doors on standard input and output",
        "addrex: You need a FOSSIL DRIVER to run this DOOR!"}},
      {"time used up",
       Config("DOOR.SYS"),
       "DOOR.SYS",
       DoorSys("COM1:", "0"),
       {"/H3"},
       0,
       {"addrex: You ran out of time!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir node;
    if (!c.config.empty()) node.Write("addrex.cfg", c.config);
    if (!c.dropName.empty()) node.Write(c.dropName, c.dropText);
    std::string errPath = node.path() + "/stderr.txt";
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(err, 0);
    SocketPair pair;
    std::vector<std::string> args = c.args;
    args.push_back("/D" + node.path());
    DoorProcess door(node.path(), pair.door, DoorProcess::LineAs::kDescriptor3, args, err);
    close(err);
    EXPECT_EQ(c.code, door.WaitForExit(kGuardMs));
    // Where a missing drop file was looked for: in the node's directory.
    std::string expected = Lines(c.lines, "\n");
    for (std::size_t at; (at = expected.find("<node>")) != std::string::npos;)
      expected.replace(at, 6, node.path());
    EXPECT_EQ(expected, FileText(errPath));
  }
}

// /H0 on a pseudo-terminal that is also standard error, as a BBS that runs
// doors on standard input and output sets it up: no report reaches the
// caller, whatever ends the door.
TEST(DropFileLaunch, StandardErrorThatIsTheCallersTerminalGetsNothing) {
  struct Case {
    const char* name;
    std::string dropName;
    int code;
  };
  const Case cases[] = {
      {"missing drop file", "", 1},
      {"time used up", "DOOR.SYS", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir node;
    node.Write("addrex.cfg", Config("DOOR.SYS"));
    if (!c.dropName.empty()) node.Write(c.dropName, DoorSys("COM1:", "0"));
    PtyPair pty;
    DoorProcess door(node.path(), pty.slave, DoorProcess::LineAs::kStandardIo,
                     {"/D" + node.path(), "/H0"}, pty.slave);
    EXPECT_EQ(c.code, door.WaitForExit(kGuardMs));
    std::string got;
    while (WaitReadable(pty.master, 200)) {
      char buf[4096];
      ssize_t n = read(pty.master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(std::string::npos, got.find("addrex:")) << got;
    EXPECT_EQ(std::string::npos, got.find("HEY!")) << got;
    EXPECT_EQ(std::string::npos, got.find("out of time")) << got;
  }
}

}  // namespace
