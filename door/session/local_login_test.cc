/*
 * Runs whole door starts against a scripted local keyboard and checks the global door state and
 * the local screen they leave behind. StartLocal writes a configuration, sets the command line,
 * queues the keys and runs DoorStart, which stops at the name prompt for them. The tests then read
 * door, LocalScreen and the fake caller's line. That state is shared, so each case builds its own
 * FreshDoor and TempDir first.
 */
#include "door/session/local_login.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "door/session/door_start.h"
#include "door/session/session_test_support.h"
#include "platform/process/command_line.h"
#include "platform/terminal/console.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/temp_dir.h"

namespace {

// A door started with the type LOCAL (or /L): the sysop types `typed` at the
// local keyboard. Returns the exit code, -1 when DoorStart returned.
int StartLocal(FreshDoor& fresh, const TempDir& dir, const std::string& typed,
               std::vector<const char*> args = {}, const std::string& sysop = "John Smith",
               const std::string& type = "LOCAL") {
  std::vector<const char*> argv{"addrex"};
  argv.insert(argv.end(), args.begin(), args.end());
  SetCommandLine(static_cast<int>(argv.size()), argv.data());
  DoorInitDefaults();
  door.configFileName = PString(dir.Write("addrex.cfg", ConfigText(type, "0", sysop)));
  // The keys have to be queued before DoorStart, because the prompt is read inside that call.
  fresh.keyboard.Type(typed);
  return ExitCodeOf([] { DoorStart(); });
}

struct NameCase {
  const char* name;
  const char* sysop;
  const char* typed;
  const char* fullName;
  const char* firstName;
  const char* lastName;
};

constexpr NameCase kNameCases[] = {
    {"Enter takes the sysop's name", "John Smith", "\r", "John Smith", "JOHN", "SMITH"},
    {"spaces only take the sysop's name", "John Smith", "   \r", "John Smith", "JOHN", "SMITH"},
    {"typed name", "John Smith", "john smith\r", "john smith", "JOHN", "SMITH"},
    {"one word", "John Smith", "Cher\r", "Cher", "CHER", ""},
    {"two spaces kept", "John Smith", "john  smith\r", "john  smith", "JOHN", " SMITH"},
    {"three words, trimmed", "John Smith", "  mary ann smith  \r", "mary ann smith", "MARY",
     "ANN SMITH"},
    {"backspace edits", "John Smith", "jx\bohn\r", "john", "JOHN", ""},
    // Only printable keys, Backspace and Enter act at the prompt.
    {"Esc, Tab and Ctrl-C are ignored", "John Smith", "\x1bj\to\x03hn\x7f doe\r", "john doe",
     "JOHN", "DOE"},
    {"control keys alone are an empty line", "John Smith", "\x1b\t\x03\r", "John Smith", "JOHN",
     "SMITH"},
    {"one-word sysop by Enter", "Sysop", "\r", "Sysop", "SYSOP", ""},
    {"sysop with two spaces", "John  Smith", "\r", "John  Smith", "JOHN", " SMITH"},
};

// The full name keeps the typed case while its two parts are upper-cased. For "john  smith" the
// split leaves "john" and " smith", and joining them with one space gives both spaces back.
TEST(LocalLogin, ChoosesTheName) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    TempDir dir;
    ASSERT_EQ(-1, StartLocal(fresh, dir, c.typed, {}, c.sysop));
    EXPECT_EQ(c.fullName, door.userFullName.str());
    EXPECT_EQ(c.firstName, door.userFirstName.str());
    EXPECT_EQ(c.lastName, door.userLastName.str());
  }
}

// The rate and the handle on the command line must leave no trace: the port stays -1, the rate 0,
// and the caller's line is neither initialised nor written to.
TEST(LocalLogin, FixedLocalSettings) {
  FreshDoor fresh;
  TempDir dir;
  ASSERT_EQ(-1, StartLocal(fresh, dir, "\r", {"/B57600", "/H3"}));
  EXPECT_TRUE(door.localMode);  // /H does not make a local log-in remote
  EXPECT_EQ(3, door.graphicsMode);
  EXPECT_TRUE(door.ansiEnabled);
  EXPECT_EQ(120, door.minutesLeft);
  EXPECT_EQ(255, door.securityLevel);
  EXPECT_EQ(-1, door.commPort);
  EXPECT_EQ(0, door.baudRate);
  EXPECT_EQ(0, fresh.line.inits);
  EXPECT_EQ("", fresh.line.All());
}

// The configuration asks for DOOR.SYS but the directory has none, so a start that returns with the
// sysop's name shows that /L won.
TEST(LocalLogin, LocalOptionOverridesTheConfiguration) {
  FreshDoor fresh;
  TempDir dir;  // no DOOR.SYS in it
  ASSERT_EQ(-1, StartLocal(fresh, dir, "\r", {"/L"}, "John Smith", "DOOR.SYS"));
  EXPECT_EQ("John Smith", door.userFullName.str());
  EXPECT_TRUE(door.localMode);
}

struct NodeCase {
  const char* name;
  std::vector<const char*> args;
  std::uint8_t nodeNumber;  // after DoorStart
};

// LocalLogin narrows twice, to signed 16 bits and then to 8. 300 is 256 + 44 and gives 44; 70000 -
// 65536 is 4464, which is 17 * 256 + 112 and gives 112. 65535 becomes -1, is not positive and
// leaves the node as it was.
TEST(LocalLogin, NodeFromTheFirstArgument) {
  const std::vector<NodeCase> cases = {
      {"no argument", {}, 1},
      {"3", {"3"}, 3},
      {"0", {"0"}, 1},
      {"-1", {"-1"}, 1},
      {"/L", {"/L"}, 1},
      {"300 keeps the low 8 bits", {"300"}, 44},
      {"256 gives 0, then 1", {"256"}, 1},
      {"65535 is -1 in 16 bits", {"65535"}, 1},
      {"70000 is 4464 in 16 bits", {"70000"}, 112},
      {"hex", {"$0a"}, 10},
      {"/N when the first argument is no number", {"/N5"}, 5},
      {"a number overrides /N", {"7", "/N5"}, 7},
      {"only the first argument counts", {"/N5", "7"}, 5},
  };
  for (const NodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    TempDir dir;
    ASSERT_EQ(-1, StartLocal(fresh, dir, "\r", c.args));
    EXPECT_EQ(c.nodeNumber, door.nodeNumber);
  }
}

// Colours of a run of cells on one screen row.
void ExpectColour(int row, int fromColumn, int toColumn, std::uint8_t attr) {
  for (int column = fromColumn; column <= toColumn; ++column) {
    SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
    // Cell takes the column first, the reverse of this helper's order.
    EXPECT_EQ(attr, LocalScreen().Cell(column, row).attr);
  }
}

TEST(LocalLogin, PromptColours) {
  FreshDoor fresh;
  TempDir dir;
  ASSERT_EQ(-1, StartLocal(fresh, dir, "bob\r"));
  EXPECT_EQ("", Row(1));
  EXPECT_EQ("Running door locally....", Row(2));
  EXPECT_EQ("Enter your name [hit enter for John Smith]", Row(3));
  EXPECT_EQ("> bob", Row(4));
  ExpectColour(2, 1, 20, 0x09);   // light blue
  ExpectColour(2, 21, 24, 0x0B);  // light cyan dots
  ExpectColour(3, 1, 16, 0x0B);   // "Enter your name "
  ExpectColour(3, 17, 17, 0x03);  // "["
  ExpectColour(3, 18, 41, 0x05);  // "hit enter for John Smith"
  ExpectColour(3, 42, 42, 0x03);  // "]"
  ExpectColour(4, 1, 1, 0x0F);    // ">"
  ExpectColour(4, 2, 5, 0x07);    // the space and the echo
  EXPECT_EQ("", Row(5));
}

// Without a last name the bracket follows the first name at once: "[" is in column 17, the 19
// characters of "hit enter for Sysop" fill 18 to 36, and "]" falls in 37.
TEST(LocalLogin, OneWordSysopPrompt) {
  FreshDoor fresh;
  TempDir dir;
  ASSERT_EQ(-1, StartLocal(fresh, dir, "\r", {}, "Sysop"));
  EXPECT_EQ("Enter your name [hit enter for Sysop]", Row(3));
  ExpectColour(3, 37, 37, 0x03);
}

}  // namespace
