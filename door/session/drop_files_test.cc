/*
 * Runs ReadDropFile on drop files written to a temporary directory and compares what it leaves in
 * the global door record. DoorSysText and DorinfoText build a file from pairs of line number and
 * text, so a case names just the lines it is about. ExitCodeOf tells the endings apart: -1 when
 * the reader returned, 1 when DoorFatal ended the program, 100 for a run-time error. A FreshDoor
 * comes first in a test, because the record, the command line and the screen are shared state.
 * Tests that need the option parser, several files or a special file set up door themselves
 * instead of using DropRun.
 */
#include "door/session/drop_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/session/door_config.h"
#include "door/session/door_session.h"
#include "door/session/session_test_support.h"
#include "platform/process/command_line.h"
#include "platform/terminal/console.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/temp_dir.h"

namespace {

// Writes `content` as `fileName` in a fresh directory, points dropFilePath
// at it and runs ReadDropFile for `type`. Returns the exit code, -1 when the
// reader returned.
struct DropRun {
  // An empty fileName writes nothing, which is how a missing file is tested. The options in args
  // reach the command line but are not parsed here, since ReadDoorOptions is not called; the
  // fields that such options would set are given by hand below.
  DropRun(std::uint8_t type, const std::string& fileName, const std::string& content,
          std::vector<const char*> args = {}) {
    // The program name takes index 0, so {"/H3"} gives a count of 2 with the option at index 1.
    std::vector<const char*> argv{"addrex"};
    argv.insert(argv.end(), args.begin(), args.end());
    SetCommandLine(static_cast<int>(argv.size()), argv.data());
    if (!fileName.empty()) dir.Write(fileName, content);
    door.dropFileType = type;
    door.dropFilePath = PString(dir.DosPath());
    door.nodeNumber = 1;
    // No case expects 1234, so a reader that leaves the old rate in place fails the comparison.
    door.baudRate = 1234;  // as a /B option would leave it
    code = ExitCodeOf([] { ReadDropFile(); });
  }
  // A member, not a local of the constructor, so the directory stays until the DropRun goes out of
  // scope.
  TempDir dir;
  int code = -1;
};

// DOOR.SYS line 1: the port and whether a caller is on it.
struct PortCase {
  const char* line;
  // -1 stands for no port: the number on the line less 1, where COM0 and a line without a number
  // both count as 0.
  std::int16_t commPort;  // after ReadDropFile, 0-based
  bool localMode;
};

// The number is what follows the first three characters, with its second character removed.
// "COM2:" leaves "2:", then "2", and becomes port 1. "COM10:" leaves "10:", then "1:", which is no
// number, so 0 less 1 gives -1 and the run is local.
constexpr PortCase kDoorSysPorts[] = {
    {"COM1:", 0, false},  {"COM2:", 1, false},
    {"COM2", 1, false},  // no colon: nothing at position 2 to remove
    {"COM9:", 8, false},  {"COM0:", -1, true},
    {"COM10:", -1, true},  // two digits read "1:", no number
    {"COM1:x", -1, true},  // "1x" after the colon goes
    {"", -1, true},       {"LOCAL", -1, true},
    {"com3:", 2, false},
};

TEST(DoorSysReader, PortLine) {
  for (const PortCase& c : kDoorSysPorts) {
    SCOPED_TRACE(c.line);
    // Made anew for each row, so that a value left by the row before cannot pass for this row's
    // result.
    FreshDoor fresh;
    DropRun run(kDropDoorSys, "DOOR.SYS", DoorSysText({{1, c.line}}));
    EXPECT_EQ(-1, run.code);
    EXPECT_EQ(c.commPort, door.commPort);
    EXPECT_EQ(c.localMode, door.localMode);
  }
}

// The value is 32 bits wide so that one type serves both the unsigned rates, such as 57600, and
// the negative minutes, such as -32768.
struct NumberLineCase {
  const char* line;
  std::int32_t value;
};

// The line is read as a wide number and limited at both ends before it is stored in 16 bits. 98304
// is 65536 + 32768 and would wrap to -32768, but gives 999; -70000 would wrap to -4464, but gives
// -32768. A number too large even for 32 bits counts as no number and gives 0, as does one with a
// space after it; a space before it is accepted.
TEST(DoorSysReader, MinutesLeftCappedAt999) {
  constexpr NumberLineCase kCases[] = {
      {"1500", 999}, {"1000", 999},  {"999", 999},       {"45", 45},         {"0", 0},
      {"-3", -3},    {"65535", 999}, {"99999999999", 0}, {"x", 0},           {"", 0},
      {" 45", 45},   {"45 ", 0},     {"98304", 999},     {"-70000", -32768},  // never wraps
  };
  for (const NumberLineCase& c : kCases) {
    SCOPED_TRACE(c.line);
    FreshDoor fresh;
    DropRun run(kDropDoorSys, "DOOR.SYS", DoorSysText({{19, c.line}}));
    EXPECT_EQ(c.value, door.minutesLeft);
  }
}

// The rate field has 16 bits and is not limited like the minutes: 115200 - 65536 = 49664, while
// 57600 fits as it is. A rate of 0 still leaves the run remote here, whereas in DORINFO it makes
// the run local.
TEST(DoorSysReader, RateKeepsItsLow16Bits) {
  constexpr NumberLineCase kCases[] = {
      {"38400", 38400}, {"115200", 49664}, {"57600", 57600}, {"2400", 2400}, {"", 0}, {"fast", 0},
  };
  for (const NumberLineCase& c : kCases) {
    SCOPED_TRACE(c.line);
    FreshDoor fresh;
    DropRun run(kDropDoorSys, "DOOR.SYS", DoorSysText({{5, c.line}}));
    EXPECT_EQ(c.value, door.baudRate);
    EXPECT_FALSE(door.localMode);  // the rate does not decide it in DOOR.SYS
  }
}

// The line must match exactly, in upper case and without spaces around it: GR gives 3 and RIP
// gives 5. Anything else, an empty line included, falls back to 1.
TEST(DoorSysReader, TerminalMode) {
  constexpr NumberLineCase kCases[] = {
      {"GR", 3}, {"RIP", 5}, {"gr", 1}, {"GR ", 1}, {" GR", 1}, {"NG", 1}, {"7E", 1}, {"", 1},
  };
  for (const NumberLineCase& c : kCases) {
    SCOPED_TRACE(c.line);
    FreshDoor fresh;
    DropRun run(kDropDoorSys, "DOOR.SYS", DoorSysText({{20, c.line}}));
    EXPECT_EQ(c.value, door.graphicsMode);
  }
}

// The line is also the expected full name, which keeps its case and spaces; first and last are the
// upper-cased parts.
struct NameCase {
  const char* line;
  const char* first;
  const char* last;
};

// The split is at the first space, so a leading space gives an empty first name and puts the whole
// rest into the last name. Upper-casing touches just a to z: the byte 0x94 stays 0x94 and does not
// become 0x99, its capital in code page 437.
TEST(DoorSysReader, NameSplit) {
  constexpr NameCase kCases[] = {
      {"John Smith", "JOHN", "SMITH"},
      {"john smith", "JOHN", "SMITH"},
      {"Mary Ann Smith", "MARY", "ANNSMITH"},  // every space after the first is dropped
      {"Cher", "CHER", ""},
      {" John Smith", "", "JOHNSMITH"},
      {"John  Smith ", "JOHN", "SMITH"},
      {"", "", ""},
      {"\x8e"
       "ke L\x94w",
       "\x8e"
       "KE",
       "L\x94W"},  // code page 437 letters keep their case
  };
  for (const NameCase& c : kCases) {
    SCOPED_TRACE(c.line);
    FreshDoor fresh;
    DropRun run(kDropDoorSys, "DOOR.SYS", DoorSysText({{10, c.line}}));
    EXPECT_EQ(c.line, door.userFullName.str());  // exactly as the line
    EXPECT_EQ(c.first, door.userFirstName.str());
    EXPECT_EQ(c.last, door.userLastName.str());
  }
}

// The lines carry values that differ from one another, so a reader that is one line out of step
// puts a wrong value in some field.
TEST(DoorSysReader, WholeRecord) {
  FreshDoor fresh;
  DropRun run(kDropDoorSys, "DOOR.SYS",
              DoorSysText({{1, "COM2:"},
                           {5, "19200"},
                           {10, "Jane Doe"},
                           {11, "Oslo, Norway"},
                           {12, "+47 555 0100"},
                           {15, "100"},
                           {19, "45"},
                           {20, "RIP"}}));
  EXPECT_EQ(-1, run.code);
  EXPECT_EQ(1, door.commPort);
  EXPECT_FALSE(door.localMode);
  EXPECT_EQ(19200, door.baudRate);
  EXPECT_EQ("Jane Doe", door.userFullName.str());
  EXPECT_EQ("JANE", door.userFirstName.str());
  EXPECT_EQ("DOE", door.userLastName.str());
  EXPECT_EQ("Oslo, Norway", door.userLocation.str());
  EXPECT_EQ("+47 555 0100", door.userPhone.str());
  EXPECT_EQ(100, door.securityLevel);
  EXPECT_EQ(45, door.minutesLeft);
  EXPECT_EQ(5, door.graphicsMode);
  // Still the number that DropRun set before the read.
  EXPECT_EQ(1, door.nodeNumber);
}

// Lines past the end of the file read as empty instead of raising a run-time error, so their
// fields get what an empty line gives: no name, 0 minutes and mode 1. The port line is there, so
// the run stays remote.
TEST(DoorSysReader, ShortFileReadsEmptyLines) {
  FreshDoor fresh;
  DropRun run(kDropDoorSys, "DOOR.SYS", "COM1:\r\n0\r\n");
  EXPECT_EQ(-1, run.code);
  EXPECT_FALSE(door.localMode);
  EXPECT_EQ(0, door.baudRate);
  EXPECT_EQ("", door.userFullName.str());
  EXPECT_EQ(0, door.minutesLeft);
  EXPECT_EQ(1, door.graphicsMode);
}

TEST(DoorSysReader, LongLineIsCutAt255) {
  FreshDoor fresh;
  std::string name = std::string(200, 'A') + " " + std::string(100, 'B');
  DropRun run(kDropDoorSys, "DOOR.SYS", DoorSysText({{10, name}}));
  EXPECT_EQ(name.substr(0, 255), door.userFullName.str());
  EXPECT_EQ(std::string(54, 'B'), door.userLastName.str());
  EXPECT_EQ(60, door.minutesLeft);  // the next lines are still in step
}

TEST(DoorSysReader, MissingFileIsFatal) {
  FreshDoor fresh;
  DropRun run(kDropDoorSys, "", "");
  EXPECT_EQ(1, run.code);
  EXPECT_EQ("", Row(1));
  EXPECT_EQ("HEY! DOOR.SYS Can't be opened for input!", Row(2));
  // 0x0C is light red on black.
  EXPECT_EQ(0x0C, LocalScreen().Cell(1, 2).attr);
  EXPECT_EQ(4, fresh.terminal.bells);
  // Compared as a list, so the order and length of the pauses count as well as their number.
  EXPECT_EQ((std::vector<int>{100, 100, 100, 100, 1000}), fresh.clock.sleeps);
}

TEST(DoorSysReader, ReadErrorIsARunTimeError) {
  FreshDoor fresh;
  TempDir dir;
  // This file opens, but reading it at offset 0 fails because no memory is mapped at that address.
  // The failure therefore comes after the open and ends in run-time error 100, not in the message
  // for a file that cannot be opened.
  ASSERT_EQ(0, symlink("/proc/self/mem", (dir.path() + "/DOOR.SYS").c_str()));
  door.dropFileType = kDropDoorSys;
  door.dropFilePath = PString(dir.DosPath());
  EXPECT_EQ(100, ExitCodeOf([] { ReadDropFile(); }));
  EXPECT_EQ("Runtime error 100", Row(1));
}

TEST(DorinfoReader, PortLine) {
  constexpr PortCase kCases[] = {
      {"COM1", 0, false},  {"COM2", 1, false}, {"COM0", -1, true},
      {"COM10", 0, false}, {"COM", -1, true},  {"", -1, true},
      {"COMX", -1, true},  {"com3", 2, false}, {"COM1:", 0, false},
  };
  for (const PortCase& c : kCases) {
    SCOPED_TRACE(c.line);
    FreshDoor fresh;
    DropRun run(kDropDorinfo, "DORINFO1.DEF", DorinfoText({{4, c.line}}));
    EXPECT_EQ(-1, run.code);
    EXPECT_EQ(c.commPort, door.commPort);
    EXPECT_EQ(c.localMode, door.localMode);
  }
}

struct RateCase {
  const char* line;
  std::uint16_t baudRate;
  bool localMode;
};

// With BAUD in the line, in either case, the rate is the text before it less one character, which
// is normally the space. "19200 BAUD" gives 19200, "19200BAUD" gives 1920, and "1BAUD" leaves no
// text and so 0. A rate of 0 makes the run local even though the file names a port.
TEST(DorinfoReader, RateLine) {
  constexpr RateCase kCases[] = {
      {"19200 BAUD,N,8,1", 19200, false},
      {"38400 BAUD", 38400, false},
      {"2400 baud,n,8,1", 2400, false},
      {"115200 BAUD,N,8,1", 49664, false},
      {"19200BAUD", 1920, false},  // the digit before BAUD stands in for the space
      {"19200  BAUD", 0, true},    // a trailing space makes no number
      {"0 BAUD,N,8,1", 0, true},
      // Without BAUD a plain number is the rate; anything else is no rate.
      {"38400", 38400, false},
      {"57600", 57600, false},
      {"115200", 49664, false},
      {" 9600 ", 9600, false},
      {"0", 0, true},
      {"57600,N,8,1", 0, true},
      {"57600 N81", 0, true},
      {"-57600", 0, true},
      {"LOCAL", 0, true},
      {"LOCAL BAUD", 0, true},
      {"1BAUD", 0, true},
      {"12BAUD", 1, false},  // BAUD at position 3: one character of rate text
      {"BAUD", 0, true},
      {"", 0, true},
  };
  for (const RateCase& c : kCases) {
    SCOPED_TRACE(c.line);
    FreshDoor fresh;
    DropRun run(kDropDorinfo, "DORINFO1.DEF", DorinfoText({{5, c.line}}));
    EXPECT_EQ(c.baudRate, door.baudRate);
    EXPECT_EQ(c.localMode, door.localMode);
  }
}

// Spaces on both sides are ignored, unlike in DOOR.SYS. The number keeps its low 8 bits before 0,
// 1 and 2 are turned into 1, 3 and 5: 257 becomes 1 and then 3, while -1 becomes 255 and stays. A
// word counts as 0 and gives 1.
TEST(DorinfoReader, TerminalMode) {
  constexpr NumberLineCase kCases[] = {
      {"0", 1},   {"1", 3},   {"2", 5},   {"3", 3}, {"4", 4},    {"word", 1},
      {" 1 ", 3}, {"  2", 5}, {"257", 3}, {"", 1},  {"-1", 255},
  };
  for (const NumberLineCase& c : kCases) {
    SCOPED_TRACE(c.line);
    FreshDoor fresh;
    DropRun run(kDropDorinfo, "DORINFO1.DEF", DorinfoText({{10, c.line}}));
    EXPECT_EQ(c.value, door.graphicsMode);
  }
}

// Spaces after the number are ignored too, so " 45  " gives 45, where DOOR.SYS turns "45 " into 0.
TEST(DorinfoReader, MinutesLeftNotCapped) {
  constexpr NumberLineCase kCases[] = {
      {"1500", 1500},
      {" 45  ", 45},
      {"45", 45},
      {"x", 0},
      {"-3", -3},
      // 32768 and more (65535 is "unlimited") take the largest 16-bit count,
      // never a wrapped negative one; DoorStart then caps it.
      {"32767", 32767},
      {"32768", 32767},
      {"65535", 32767},
      {"98304", 32767},
      {"-70000", -32768},
  };
  for (const NumberLineCase& c : kCases) {
    SCOPED_TRACE(c.line);
    FreshDoor fresh;
    DropRun run(kDropDorinfo, "DORINFO1.DEF", DorinfoText({{12, c.line}}));
    EXPECT_EQ(c.value, door.minutesLeft);
  }
}

// The full name has its own field because it is not simply the two names with a space between
// them: an empty last name adds no space.
struct DorinfoNameCase {
  const char* first;
  const char* last;
  const char* fullName;
  const char* upperFirst;
  const char* upperLast;
};

// The two names come from separate lines and are not split again, so "Mary Ann" with "Smith" and
// "Mary" with "Ann Smith" share a full name but keep different parts. An empty first name leaves
// the joining space at the front.
TEST(DorinfoReader, Names) {
  constexpr DorinfoNameCase kCases[] = {
      {"JOHN", "SMITH", "JOHN SMITH", "JOHN", "SMITH"},
      {"John", "Smith", "John Smith", "JOHN", "SMITH"},
      {"Sysop", "", "Sysop", "SYSOP", ""},  // no trailing space
      {"Mary", "Ann Smith", "Mary Ann Smith", "MARY", "ANN SMITH"},
      {"Mary Ann", "Smith", "Mary Ann Smith", "MARY ANN", "SMITH"},
      {"", "Smith", " Smith", "", "SMITH"},
  };
  for (const DorinfoNameCase& c : kCases) {
    SCOPED_TRACE(c.fullName);
    FreshDoor fresh;
    DropRun run(kDropDorinfo, "DORINFO1.DEF", DorinfoText({{7, c.first}, {8, c.last}}));
    EXPECT_EQ(c.fullName, door.userFullName.str());
    EXPECT_EQ(c.upperFirst, door.userFirstName.str());
    EXPECT_EQ(c.upperLast, door.userLastName.str());
  }
}

TEST(DorinfoReader, WholeRecord) {
  FreshDoor fresh;
  DropRun run(kDropDorinfo, "DORINFO1.DEF",
              DorinfoText({{4, "COM2"},
                           {5, "9600 BAUD,N,8,1"},
                           {7, "Jane"},
                           {8, "Doe"},
                           {9, "Oslo, Norway"},
                           {10, "2"},
                           {11, " 100 "},
                           {12, "45"}}));
  EXPECT_EQ(-1, run.code);
  EXPECT_EQ(1, door.commPort);
  EXPECT_FALSE(door.localMode);
  EXPECT_EQ(9600, door.baudRate);
  EXPECT_EQ("Jane Doe", door.userFullName.str());
  EXPECT_EQ("Oslo, Norway", door.userLocation.str());
  // None of the lines given here holds a phone number, so the field must come out empty.
  EXPECT_EQ("", door.userPhone.str());
  EXPECT_EQ(5, door.graphicsMode);
  EXPECT_EQ(100, door.securityLevel);
  EXPECT_EQ(45, door.minutesLeft);
}

struct NodeFileCase {
  const char* option;
  const char* fileName;
  // The node once ReadDropFile has returned, which differs from the one in the file name when that
  // is 0.
  std::uint8_t nodeAfter;
};

// The node has 8 bits, so /N256 becomes 0 and looks for DORINFO0.DEF; after the read, 0 becomes 1.
TEST(DorinfoReader, FileNameFollowsTheNode) {
  constexpr NodeFileCase kCases[] = {
      {"/N0", "DORINFO0.DEF", 1},  // node 0 becomes 1 only after the file is read
      {"/N1", "DORINFO1.DEF", 1},       {"/N12", "DORINFO12.DEF", 12},
      {"/n255", "dorinfo255.def", 255}, {"/N256", "DORINFO0.DEF", 1},
  };
  for (const NodeFileCase& c : kCases) {
    SCOPED_TRACE(c.option);
    FreshDoor fresh;
    TempDir dir;
    dir.Write(c.fileName, DorinfoText({{7, "Right"}, {8, "File"}}));
    // A decoy with the plain name. It also makes two DORINFO*.DEF files, so a wrongly built name
    // cannot be covered up by the rule that takes a lone file.
    dir.Write("DORINFO.DEF", DorinfoText({{7, "Wrong"}, {8, "File"}}));
    fresh.Args({c.option});
    door.nodeNumber = 1;
    // Must come before ReadDropFile, which builds the file name from the node that /N sets.
    ReadDoorOptions();
    door.dropFileType = kDropDorinfo;
    door.dropFilePath = PString(dir.DosPath());
    EXPECT_EQ(-1, ExitCodeOf([] { ReadDropFile(); }));
    EXPECT_EQ("Right File", door.userFullName.str());
    EXPECT_EQ(c.nodeAfter, door.nodeNumber);
  }
}

TEST(DorinfoReader, MissingFileIsFatal) {
  FreshDoor fresh;
  TempDir dir;
  // Two files of other nodes: neither is taken for node 12's.
  dir.Write("DORINFO1.DEF", DorinfoText());
  // The second file is needed: a single one would be taken as the lone DORINFO*.DEF and the door
  // would not end.
  dir.Write("DORINFO2.DEF", DorinfoText());
  fresh.Args({"/N12"});
  ReadDoorOptions();
  door.localMode = true;  // as DoorStart leaves it
  door.dropFileType = kDropDorinfo;
  door.dropFilePath = PString(dir.DosPath());
  EXPECT_EQ(1, ExitCodeOf([] { ReadDropFile(); }));
  EXPECT_EQ("HEY! DORINFO12.DEF Can't be opened for input!", Row(2));
  EXPECT_EQ(0x0C, LocalScreen().Cell(1, 2).attr);
  EXPECT_TRUE(door.localMode);  // the exit handler leaves the line alone
}

// DropRun leaves 1234 in the rate field, and a rate line without a number must overwrite it with 0
// instead of keeping the option's rate.
TEST(DropFile, RateOptionIsDropped) {
  FreshDoor fresh;
  DropRun run(kDropDorinfo, "DORINFO1.DEF", DorinfoText({{5, "LOCAL"}}), {"/B57600"});
  EXPECT_EQ(0, door.baudRate);
}

TEST(DropFile, LinuxPathInUpperCaseFindsTheFile) {
  // The option parser upper-cases /D; the file system is searched ignoring case.
  for (const char* fileName : {"DOOR.SYS", "door.sys", "Door.Sys"}) {
    SCOPED_TRACE(fileName);
    FreshDoor fresh;
    TempDir dir;
    // The directory is Node1, the option says node1 and the parser makes it NODE1, so the folder
    // has to be matched without regard to case as well as the file.
    dir.Write(std::string("Node1/") + fileName, DoorSysText({{10, "Found Here"}}));
    fresh.Args({("/D" + dir.path() + "/node1").c_str()});
    ReadDoorOptions();
    // dropFilePath is not set by hand in this test, since it has to come from /D.
    door.dropFileType = kDropDoorSys;
    EXPECT_EQ(-1, ExitCodeOf([] { ReadDropFile(); }));
    EXPECT_EQ("Found Here", door.userFullName.str());
  }
}

// The content is built at run time, so these fields are strings and vectors and the table cannot
// be constexpr.
struct HandleCase {
  const char* name;
  std::uint8_t type;
  std::string fileName;
  std::string content;
  std::vector<const char*> args;
  bool localMode;
};

// A /H handle means a caller is on it, whatever the port and rate lines say;
// the local log-in stays local.
TEST(DropFile, LineHandleMakesTheRunRemote) {
  // Rows with a handle stand beside rows with the same file and none, to show that /H alone makes
  // the difference: COM0: is local without it and remote with it. Handle 0 counts as a handle. /H
  // with no number or a negative one counts as none, so the port line decides.
  const std::vector<HandleCase> cases = {
      {"DOOR.SYS COM0: with /H",
       kDropDoorSys,
       "DOOR.SYS",
       DoorSysText({{1, "COM0:"}}),
       {"/H3"},
       false},
      {"DOOR.SYS COM0: without /H",
       kDropDoorSys,
       "DOOR.SYS",
       DoorSysText({{1, "COM0:"}}),
       {},
       true},
      {"DOOR.SYS COM12: with /h0",
       kDropDoorSys,
       "DOOR.SYS",
       DoorSysText({{1, "COM12:"}}),
       {"/h0"},
       false},
      {"DORINFO rate without BAUD, /H",
       kDropDorinfo,
       "DORINFO1.DEF",
       DorinfoText({{5, "38400"}}),
       {"/H7"},
       false},
      {"DORINFO rate without BAUD",
       kDropDorinfo,
       "DORINFO1.DEF",
       DorinfoText({{5, "38400"}}),
       {},
       false},
      {"DORINFO rate LOCAL", kDropDorinfo, "DORINFO1.DEF", DorinfoText({{5, "LOCAL"}}), {}, true},
      {"DORINFO COM0 with /H",
       kDropDorinfo,
       "DORINFO1.DEF",
       DorinfoText({{4, "COM0"}}),
       {"/H5"},
       false},
      {"/H without a number", kDropDoorSys, "DOOR.SYS", DoorSysText({{1, "COM0:"}}), {"/H"}, true},
      {"/H with a negative number",
       kDropDoorSys,
       "DOOR.SYS",
       DoorSysText({{1, "COM0:"}}),
       {"/H-1"},
       true},
  };
  for (const HandleCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    DropRun run(c.type, c.fileName, c.content, c.args);
    // Local rows also return, which needs a terminal or a keyboard in the platform's devices:
    // without either, ChooseCallerLine ends a local run with code 1.
    EXPECT_EQ(-1, run.code);
    EXPECT_EQ(c.localMode, door.localMode);
  }
}

}  // namespace

// Nodes 10 and up: DORINFO<node>.DEF first, then the node in hexadecimal
// (DORINFOA.DEF for node 10), found in any case like every drop file. When
// neither is there, a lone DORINFO*.DEF in the directory is the node's
// (ENiGMA names node 10's DORINFO0.DEF and node 11's DORINFOa.DEF); two or
// more are no guess.
TEST(DorinfoReader, NodeInHexadecimalOrLoneFile) {
  struct Case {
    const char* name;
    std::uint8_t node;
    std::vector<std::string> files;  // a name ending in "/" is a directory
    const char* readFirstName;       // "" when the door ends
  };
  // The hexadecimal name of node 11 is DORINFOB.DEF, so its rows with DORINFOa.DEF can succeed
  // just through the lone-file rule. Node 16 is 10 in hexadecimal, so it reads DORINFO10.DEF
  // although that is also node 10's decimal name. DORINFOC.BAK does not end in .DEF and does not
  // count as a second candidate.
  const Case cases[] = {
      {"node 10 as A", 10, {"DORINFOA.DEF"}, "A"},
      {"lower case", 10, {"dorinfoa.def"}, "A"},
      {"decimal first", 10, {"DORINFO10.DEF", "DORINFOA.DEF"}, "10"},
      {"node 255 as FF", 255, {"DORINFOFF.DEF"}, "FF"},
      {"node 16 as 10", 16, {"DORINFO10.DEF"}, "10"},
      {"neither, two others", 10, {"DORINFO1.DEF", "DORINFO2.DEF"}, ""},
      {"neither, one other", 10, {"DORINFO1.DEF"}, "1"},
      {"ENiGMA's node 10", 10, {"DORINFO0.DEF"}, "0"},
      {"ENiGMA's node 11", 11, {"DORINFOa.DEF"}, "A"},
      {"two candidates", 11, {"DORINFOa.DEF", "DORINFOc.DEF"}, ""},
      {"in any case", 11, {"dorinfoa.def", "DOOR.SYS", "DORINFOC.BAK"}, "A"},
      {"the plain name is a candidate too", 11, {"DORINFO.DEF", "DORINFOa.DEF"}, ""},
      {"a directory is no candidate", 11, {"DORINFOa.DEF", "DORINFOc.DEF/"}, "A"},
      {"decimal before a lone other", 11, {"DORINFO11.DEF"}, "11"},
      {"no file", 11, {"DOOR.SYS"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    TempDir dir;
    for (const std::string& file : c.files) {
      if (file.back() == '/') {
        // The name fits DORINFO*.DEF, so counting directories would make two candidates and end
        // the door.
        std::filesystem::create_directory(dir.path() + "/" + file);
        continue;
      }
      // DORINFO has 7 characters and .DEF has 4, which makes 11: DORINFO10.DEF has 13, so the tag
      // is the 2 characters "10".
      std::string tag = file.substr(7, file.size() - 11);  // between DORINFO and .DEF
      for (char& ch : tag) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      // The tag is written as the caller's first name, so the name that is read back tells which
      // of the files was opened.
      dir.Write(file, DorinfoText({{7, tag}}));
    }
    // No options at all: the node is set directly below, and no /H or /N has a part in the result.
    SetCommandLine(0, nullptr);
    door.dropFileType = kDropDorinfo;
    door.dropFilePath = PString(dir.DosPath());
    door.nodeNumber = c.node;
    int code = ExitCodeOf([] { ReadDropFile(); });
    if (*c.readFirstName) {
      EXPECT_EQ(-1, code);
      EXPECT_EQ(c.readFirstName, door.userFirstName.str());
      // The node stays the caller's own whatever file was taken: node 10 that reads DORINFO1.DEF
      // is still node 10.
      EXPECT_EQ(c.node, door.nodeNumber);
    } else {
      EXPECT_EQ(1, code);
      // The message names the file by the node in decimal, as before.
      EXPECT_EQ("HEY! DORINFO" + std::to_string(c.node) + ".DEF Can't be opened for input!",
                Row(2));
    }
  }
}
