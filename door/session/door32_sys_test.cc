// DOOR32.SYS: the two shapes that BBS packages on Linux write (kept under
// tests/fixtures/dropfiles/), a comm type with an open handle and no /H, the
// emulation as a number or a word, names, minutes, and short and binary files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "door/session/door_config.h"
#include "door/session/door_session.h"
#include "door/session/drop_files.h"
#include "door/session/session_test_support.h"
#include "platform/process/command_line.h"
#include "platform/process/run_log.h"
#include "tests/fakes/error_pipe.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/temp_dir.h"

namespace {

// Runs ReadDropFile for DOOR32.SYS read through /D<dir> and `extra` options.
int ReadDoor32From(const std::string& dir, std::vector<std::string> extra = {}) {
  // Static, so that the strings argv points into outlive this call; the next call replaces them.
  static std::vector<std::string> args;
  args = {"addrex", "/D" + dir};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<const char*> argv;
  // The pointers are taken only after the last insert, because a growing vector moves its strings
  // and would leave earlier pointers dangling.
  for (const std::string& a : args) argv.push_back(a.c_str());
  SetCommandLine(static_cast<int>(argv.size()), argv.data());
  door.nodeNumber = 1;
  ReadDoorOptions();
  door.dropFileType = kDropDoor32Sys;
  // The result is -1 when ReadDropFile returns normally and the exit code when it ends the
  // program, as it does with 1 for a missing file.
  return ExitCodeOf([] { ReadDropFile(); });
}

// Writes DOOR32.SYS into a fresh directory and reads it.
struct Door32Run {
  // Make a FreshDoor first: the constructor already reads the file, and its results land in the
  // global door. Only the exit code is kept here.
  explicit Door32Run(const std::string& text, std::vector<std::string> extra = {},
                     const std::string& name = "DOOR32.SYS") {
    dir.Write(name, text);
    code = ReadDoor32From(dir.path(), std::move(extra));
  }
  // A member rather than a local of the constructor, so the directory object lives as long as the
  // run.
  TempDir dir;
  int code = -1;
};

// Eleven lines of a telnet caller; `changes` replaces lines.
std::string Door32Text(const std::map<int, std::string>& changes = {},
                       std::string_view eol = "\r\n") {
  // The tests depend on these lines: 1 is the comm type, 2 the handle, 6 the real name, 7 the
  // alias, 9 the minutes, 10 the emulation and 11 the node. The default handle of -1 is never
  // taken as the line.
  std::map<int, std::string> lines = {
      {1, "2"},      {2, "-1"}, {3, "38400"}, {4, "Test BBS"}, {5, "7"},  {6, "John Smith"},
      {7, "johnny"}, {8, "30"}, {9, "60"},    {10, "1"},       {11, "2"},
  };
  // An entry replaces the whole line, and an empty string leaves the line in place but blank, so
  // the lines after it keep their numbers.
  for (const auto& [n, text] : changes) lines[n] = text;
  return NumberedLines(lines, 11, eol);
}

struct ShapeCase {
  const char* shape;
  bool handleOption;  // /H3 on the command line
  const char* fullName;
  const char* firstName;
  const char* lastName;
  std::int16_t minutesLeft;
  std::uint8_t graphicsMode;
  std::uint8_t nodeNumber;
  bool localMode;
  int dropFileHandle;
};

constexpr ShapeCase kShapes[] = {
    // WWIV on Linux: LF, comm type 0 (its handle 5 is a placeholder), and
    // line 9 holds seconds, which read as minutes and meet the cap.
    {"door32-wwiv-lf", false, "John Smith", "JOHN", "SMITH", 999, kGraphicsAnsi, 1, true, -1},
    {"door32-wwiv-lf", true, "John Smith", "JOHN", "SMITH", 999, kGraphicsAnsi, 1, false, -1},
    // ENiGMA: CR LF, comm type 2 with handle -1 (the caller is on standard
    // input and output) and a placeholder of 546 minutes. Without /H the
    // door has no line and ends with the FOSSIL message.
    {"door32-enigma-crlf", false, "Jane Doe", "JANE", "DOE", 546, kGraphicsAnsi, 3, false, -1},
    {"door32-enigma-crlf", true, "Jane Doe", "JANE", "DOE", 546, kGraphicsAnsi, 3, false, -1},
};

// Each fixture is read with and without /H3. For comm type 0 the option turns a local run into a
// remote one; for comm type 2 the run is remote either way, and the fields checked here are the
// same.
TEST(Door32SysShapes, ReadAsBbsesWriteThem) {
  for (const ShapeCase& c : kShapes) {
    SCOPED_TRACE(testing::Message() << c.shape << (c.handleOption ? " with /H3" : ""));
    FreshDoor fresh;
    std::string dir = std::string(ADDREX_SOURCE_DIR) + "/tests/fixtures/dropfiles/" + c.shape;
    std::vector<std::string> extra;
    if (c.handleOption) extra.push_back("/H3");
    // A failed read would leave the fields below without meaning, so this check stops the test.
    ASSERT_EQ(-1, ReadDoor32From(dir, extra));
    EXPECT_EQ(c.fullName, door.userFullName.str());
    EXPECT_EQ(c.firstName, door.userFirstName.str());
    EXPECT_EQ(c.lastName, door.userLastName.str());
    EXPECT_EQ(c.minutesLeft, door.minutesLeft);
    EXPECT_EQ(c.graphicsMode, door.graphicsMode);
    EXPECT_EQ(c.nodeNumber, door.nodeNumber);
    EXPECT_EQ(c.localMode, door.localMode);
    EXPECT_EQ(c.dropFileHandle, door.dropFileHandle);
    EXPECT_EQ(-1, door.commPort);  // DOOR32.SYS never names a serial device
  }
}

TEST(Door32SysLine, OpenSocketOrTerminalIsTheLineWithoutH) {
  SocketPair socket;
  PtyPair pty;
  // Closed by hand at the end of the test. The loop uses only EXPECT checks, because a failed
  // ASSERT would return early and leave both ends open.
  int pipeFds[2];
  ASSERT_EQ(0, pipe(pipeFds));
  struct Case {
    const char* name;
    const char* commType;
    int handle;
    bool taken;
  };
  const Case cases[] = {
      {"telnet on a socket", "2", socket.door, true},
      {"serial on a terminal", "1", pty.slave, true},
      {"telnet on a terminal", "2", pty.slave, true},
      {"a pipe is neither", "2", pipeFds[0], false},
      {"standard input needs /H0", "2", 0, false},
      {"not open", "2", 999, false},
      {"-1", "2", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    ErrorPipe err;
    // Set before the run, since the message for the sysop is written while the drop file is read.
    SetRunLogForTest(RecordSystemLog, err.write);
    Door32Run run(Door32Text({{1, c.commType}, {2, std::to_string(c.handle)}}));
    EXPECT_EQ(-1, run.code);
    // A refused handle does not turn the run into a local one; only the line is missing.
    EXPECT_FALSE(door.localMode);
    EXPECT_EQ(c.taken ? c.handle : -1, door.dropFileHandle);
    std::string said = err.Said();
    if (c.taken) {
      EXPECT_EQ("", said);
    } else {
      // The sysop learns what to do, on standard error, in one plain line.
      EXPECT_NE(std::string::npos, said.find("give /H0")) << said;
      EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
    }
  }
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST(Door32SysLine, HandleOptionWinsAndCommTypeZeroIsLocal) {
  SocketPair socket;
  struct Case {
    const char* name;
    const char* commType;
    std::vector<std::string> extra;
    bool localMode;
    int dropFileHandle;
  };
  const std::string own = std::to_string(socket.door);
  // Comm type 9 behaves like 1 and 2, so only 0 means local. Text that is no number also reads as
  // 0 and so runs locally.
  const Case cases[] = {
      {"comm type 0 runs locally", "0", {}, true, -1},
      {"comm type 0 with /H is remote", "0", {"/H7"}, false, -1},
      {"/H names the line, not line 2", "2", {"/H7"}, false, -1},
      {"an unknown comm type needs a handle too", "9", {}, false, socket.door},
      {"a comm type that is no number is 0", "telnet", {}, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    Door32Run run(Door32Text({{1, c.commType}, {2, own}}), c.extra);
    EXPECT_EQ(-1, run.code);
    EXPECT_EQ(c.localMode, door.localMode);
    EXPECT_EQ(c.dropFileHandle, door.dropFileHandle);
  }
}

TEST(Door32SysReader, Emulation) {
  struct Case {
    const char* line10;
    std::uint8_t graphicsMode;
  };
  // Words match in any letter case but only as a whole, so "ANSI-BBS" falls back to ASCII, as do
  // an empty line and numbers outside 0 to 4. Blanks around a number are ignored.
  constexpr Case kCases[] = {
      {"0", kGraphicsAscii},        {"1", kGraphicsAnsi},      {"2", kGraphicsAnsi},
      {"3", kGraphicsRip},          {"4", kGraphicsAnsi},      {"5", kGraphicsAscii},
      {"-1", kGraphicsAscii},       {" 1 ", kGraphicsAnsi},    {"ANSI", kGraphicsAnsi},
      {"ansi", kGraphicsAnsi},      {"Avatar", kGraphicsAnsi}, {"RIP", kGraphicsRip},
      {"ASCII", kGraphicsAscii},    {"GR", kGraphicsAscii},    {"", kGraphicsAscii},
      {"ANSI-BBS", kGraphicsAscii},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line10);
    FreshDoor fresh;
    Door32Run run(Door32Text({{1, "0"}, {10, c.line10}}));
    EXPECT_EQ(c.graphicsMode, door.graphicsMode);
  }
}

TEST(Door32SysReader, NameMinutesAndNode) {
  struct Case {
    const char* name;
    std::map<int, std::string> lines;
    std::vector<std::string> extra;
    const char* fullName;
    const char* lastName;
    std::int16_t minutesLeft;
    std::uint8_t nodeNumber;
  };
  // The words after the first are joined without a blank and in capitals, so Mary Ann Smith gets
  // the last name ANNSMITH, and a single word such as the alias leaves it empty. The cap must
  // apply before the minutes are narrowed to 16 bits, where 65535 would become -1. Node 300
  // becomes 300 - 256 = 44.
  const Case cases[] = {
      {"real name", {}, {}, "John Smith", "SMITH", 60, 2},
      {"empty real name: the alias", {{6, ""}}, {}, "johnny", "", 60, 2},
      {"blank real name: the alias", {{6, "   "}}, {}, "johnny", "", 60, 2},
      {"three words", {{6, "Mary Ann Smith"}}, {}, "Mary Ann Smith", "ANNSMITH", 60, 2},
      {"65535 minutes is the cap", {{9, "65535"}}, {}, "John Smith", "SMITH", 999, 2},
      {"negative minutes stay", {{9, "-5"}}, {}, "John Smith", "SMITH", -5, 2},
      {"/N names the node", {{11, "7"}}, {"/N12"}, "John Smith", "SMITH", 60, 12},
      {"node 300 keeps its low 8 bits", {{11, "300"}}, {}, "John Smith", "SMITH", 60, 44},
      {"node 0 becomes 1", {{11, "0"}}, {}, "John Smith", "SMITH", 60, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    std::map<int, std::string> lines = c.lines;
    // Set after the copy, so every case runs locally whatever its own lines say.
    lines[1] = "0";
    // Bare LF line ends here; the other tests that build their text with Door32Text use CR LF.
    Door32Run run(Door32Text(lines, "\n"), c.extra);
    EXPECT_EQ(-1, run.code);
    EXPECT_EQ(c.fullName, door.userFullName.str());
    EXPECT_EQ(c.lastName, door.userLastName.str());
    EXPECT_EQ(c.minutesLeft, door.minutesLeft);
    EXPECT_EQ(c.nodeNumber, door.nodeNumber);
  }
}

TEST(Door32SysReader, ShortDamagedAndBinaryFiles) {
  struct Case {
    const char* name;
    std::string text;
    bool localMode;
    const char* fullName;
  };
  const Case cases[] = {
      {"empty", "", true, ""},
      {"comm type only", "0\n", true, ""},
      {"telnet, no handle line", "2", false, ""},
      {"cut after the name", "0\r\n5\r\n38400\r\nBBS\r\n1\r\nAl Bo\r\n", true, "Al Bo"},
      {"NUL bytes", std::string("0\n\0\0\n\0\n", 7), true, ""},
      {"binary", std::string("\xff\xfe\x01\x1a\x80\n\x9b[2J\n", 10), true, ""},
      {"one long line: too big a number is 0", std::string(100000, '7'), true, ""},
      {"Ctrl-Z ends the file", "0\n5\n0\n\x1a\nx\nJohn\n", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    Door32Run run(c.text);
    // Missing or unreadable lines are not fatal: the door goes on with empty or zero values.
    EXPECT_EQ(-1, run.code);
    EXPECT_EQ(c.localMode, door.localMode);
    EXPECT_EQ(c.fullName, door.userFullName.str());
    EXPECT_EQ(-1, door.commPort);
    EXPECT_GE(door.nodeNumber, 1);
  }
}

TEST(Door32SysReader, FoundInAnyCaseAndMissingIsFatal) {
  {
    FreshDoor fresh;
    // The file name is in lower case, which is a different name on a case-sensitive file system,
    // so the reader has to search without regard to case.
    Door32Run run(Door32Text({{1, "0"}}), {}, "door32.sys");
    EXPECT_EQ(-1, run.code);
    EXPECT_EQ("John Smith", door.userFullName.str());
  }
  {
    // A new door, so that neither the name nor the screen of the block above carries over.
    FreshDoor fresh;
    TempDir empty;
    // Called directly, because Door32Run would first write the file that has to be missing here.
    EXPECT_EQ(1, ReadDoor32From(empty.path()));
    EXPECT_EQ("HEY! DOOR32.SYS Can't be opened for input!", Row(2));
  }
}

}  // namespace
