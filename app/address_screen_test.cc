#include "app/address_screen.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "door/session/door_session.h"
#include "platform/terminal/console.h"
#include "tests/fakes/fakes.h"

namespace {

// A door in the state DoorStart leaves for an ANSI caller, in a temporary
// directory that holds addrex.cfg.
class AddressScreen : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/addrex-app-XXXXXX";
    dir_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    WriteConfig("Example BBS\nSam Sysop\nDOOR.SYS\n0\nignored\nexample-bbs.org\n");
    door.localMode = false;
    door.ansiEnabled = true;
    door.bbsName = "Example BBS";
    door.userFullName = "JOHN SMITH";
    door.statusBarEnabled = false;
    Platform().line = &fresh_.line;
    SetWindow(1, 1, 80, 24);
    fresh_.keyboard.Type({13});
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  void WriteConfig(const std::string& text) { std::ofstream(dir_ / "addrex.cfg") << text; }
  // The visible text from (column, row) for `length` cells.
  static std::string Text(int column, int row, int length) {
    return std::string(LocalScreen().RowText(row).substr(column - 1, length));
  }
  static int Foreground(int column, int row) { return LocalScreen().Cell(column, row).attr & 15; }

  FreshDoor fresh_;
  std::filesystem::path dir_, previous_;
};

struct NameCase {
  const char* name;
  const char* fullName;
  const char* address;
  const char* fullNameAfter;
};
constexpr NameCase kNameCases[] = {
    {"two words", "JOHN SMITH", "john.smith@example-bbs.org", "JOHN SMITH"},
    {"one trailing space removed", "JOHN SMITH ", "john.smith@example-bbs.org", "JOHN SMITH"},
    {"only one space removed", "JOHN SMITH  ", "john.smith.@example-bbs.org", "JOHN SMITH "},
    {"two spaces give two dots", "JOHN  SMITH", "john..smith@example-bbs.org", "JOHN  SMITH"},
    {"leading space", " JOHN", ".john@example-bbs.org", " JOHN"},
    {"empty name", "", "@example-bbs.org", ""},
    {"high bytes keep their case", "\x8e\x56\x41", "\x8e\x76\x61@example-bbs.org", "\x8e\x56\x41"},
};

TEST_F(AddressScreen, AddressFromTheFullName) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.name);
    door.userFullName = c.fullName;
    fresh_.keyboard.Type({13});
    ShowAddress();
    std::string address = c.address;
    EXPECT_EQ(address, Text(36, 8, static_cast<int>(address.size())));
    EXPECT_EQ(9, Foreground(36, 8));
    EXPECT_EQ(c.fullNameAfter, door.userFullName.str());
  }
}

TEST_F(AddressScreen, PictureLayout) {
  ShowAddress();
  // The frame's sides: blocks in columns 1 and 79 of rows 1-5 and 16-22; the
  // ten rows between are open (the art draws no side there).
  for (int row = 1; row <= 22; ++row) {
    SCOPED_TRACE(row);
    bool open = row >= 6 && row <= 15;
    EXPECT_EQ(open, ' ' == LocalScreen().Cell(1, row).ch);
    EXPECT_EQ(open, ' ' == LocalScreen().Cell(79, row).ch);
    EXPECT_EQ(' ', LocalScreen().Cell(80, row).ch);
  }
  EXPECT_EQ("Example BBS", Text(25, 1, 11));
  EXPECT_EQ(10, Foreground(25, 1));
  EXPECT_EQ("Your Email address on this system is: ", Text(36, 7, 38));
  EXPECT_EQ(12, Foreground(36, 7));
  EXPECT_EQ("Press <ENTER> To continue", Text(29, 23, 25));
  EXPECT_EQ(' ', LocalScreen().Cell(28, 23).ch);

  // The product line, colour by colour.
  const std::string product = "Addrex Version 1.0.";
  const int colours[] = {12, 4, 12, 4, 12, 4, 4, 12, 4, 12, 4, 12, 4, 12, 12, 4, 12, 4, 12};
  EXPECT_EQ(product, Text(29, 19, 19));
  for (int i = 0; i < 19; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(colours[i], Foreground(29 + i, 19));
  }
  // The credits line: 48 visible characters from column 29, starting grey.
  EXPECT_EQ(7, Foreground(29, 20));
  EXPECT_NE(' ', LocalScreen().Cell(76, 20).ch);
  EXPECT_EQ(' ', LocalScreen().Cell(77, 20).ch);
  // The mailbox's post at column 11 of rows 14-20.
  EXPECT_EQ(0xB2, LocalScreen().Cell(12, 14).ch);
}

TEST_F(AddressScreen, ShortConfigGivesEmptyDomain) {
  WriteConfig("Example BBS\nSam Sysop\nDOOR.SYS\n0\n");
  ShowAddress();
  EXPECT_EQ("john.smith@ ", Text(36, 8, 12));
}

TEST_F(AddressScreen, MissingConfigIsRunTimeError2) {
  std::filesystem::remove(dir_ / "addrex.cfg");
  EXPECT_EQ(2, ExitCodeOf([] { ShowAddress(); }));
}

TEST_F(AddressScreen, AsciiCallerGetsNoEscapes) {
  door.ansiEnabled = false;
  ShowAddress();
  EXPECT_EQ(std::string::npos, fresh_.line.All().find('\x1b'));
  EXPECT_NE(std::string::npos, fresh_.line.All().find("john.smith@example-bbs.org\r\n"));
}

TEST(ReplaceChar, EveryOccurrence) {
  PString text("a b  c");
  ReplaceChar(text, ' ', '.');
  EXPECT_EQ("a.b..c", text.str());
  PString empty;
  ReplaceChar(empty, ' ', '.');
  EXPECT_TRUE(empty.empty());
}

}  // namespace
