#include "app/address_screen.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "platform/terminal/console.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/remote_screen.h"

namespace {

// The caller's stream with every byte 0x80-0xFF (the art's blocks) as '#',
// for a terminal emulator that reads those bytes as C1 controls or Latin-1.
std::string AsAscii(std::string stream) {
  for (char& c : stream)
    if (static_cast<unsigned char>(c) >= 0x80) c = '#';
  return stream;
}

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
  // ShowAddress for `fullName`; returns the bytes it sent to the caller.
  std::string StreamFor(const std::string& fullName) {
    std::size_t before = fresh_.line.All().size();
    door.userFullName = PString(fullName);
    fresh_.keyboard.Type({13});
    ShowAddress();
    return fresh_.line.All().substr(before);
  }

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
    {"code page 437 capitals", "\x8e\x56\x41", "\x84\x76\x61@example-bbs.org", "\x8e\x56\x41"},
    {"other high bytes stay", "\xe1\xe4 \x89", "\xe1\xe4.\x89@example-bbs.org", "\xe1\xe4 \x89"},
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

// The address stands in columns 36-78 (inside the frame's right edge at 79)
// of rows 8-18; everything else on the screen is the picture.
bool InAddressArea(int column, int row) {
  return column >= 36 && column <= 78 && row >= 8 && row <= 18;
}

struct LongAddressCase {
  const char* name;
  std::string fullName;
  std::string domain;
  std::vector<std::string> rows;  // from column 36 of row 8 on; empty: cut at row 18
};

TEST_F(AddressScreen, LongAddressStaysInsideTheFrame) {
  const std::string worstName = std::string("Abcdefghi ").append(250, 'x').substr(0, 255);
  const std::string worstDomain = std::string(255, 'd');
  const std::vector<LongAddressCase> cases = {
      {"43 cells fit on row 8",
       std::string(27, 'A'),
       "example-bbs.org",
       {std::string(27, 'a') + "@example-bbs.org"}},
      {"break after the @",
       "Maximilian Alexander Hohenberger",
       "example-bbs.org",
       {"maximilian.alexander.hohenberger@", "example-bbs.org"}},
      {"break after a dot",
       "Anna Berg",
       "members.the-very-long-board-name.example.org",
       {"anna.berg@members.the-very-long-board-name.", "example.org"}},
      {"no @ or dot near the edge: cut at column 78",
       std::string(50, 'X'),
       "example-bbs.org",
       {std::string(43, 'x'), std::string(7, 'x') + "@example-bbs.org"}},
      {"44 cells: break after the last dot",
       std::string(28, 'A'),
       "example-bbs.org",
       {std::string(28, 'a') + "@example-bbs.", "org"}},
      {"colour codes take no cell",
       "Maximilian Alexander Hohenberger",
       "|12example-bbs.org",
       {"maximilian.alexander.hohenberger@", "example-bbs.org"}},
      {"a line end continues on the next row",
       "John Smith",
       "example|CRbbs.org",
       {"john.smith@example", "bbs.org"}},
      {"255-byte name and domain", worstName, worstDomain, {}},
  };
  RemoteScreen shortName;
  std::string shortStream = StreamFor("JOHN SMITH");
  shortName.Feed(AsAscii(shortStream));
  for (const LongAddressCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfig("Example BBS\nSam Sysop\nDOOR.SYS\n0\nignored\n" + c.domain + "\n");
    std::string stream = StreamFor(c.fullName);
    RemoteScreen caller;
    caller.Feed(AsAscii(stream));

    // The picture, frame and mailbox, is cell for cell that of a short name,
    // on the caller's screen.
    for (int row = 1; row <= 24; ++row)
      for (int column = 1; column <= 80; ++column) {
        if (InAddressArea(column, row)) continue;
        SCOPED_TRACE(testing::Message() << "column " << column << ", row " << row);
        ASSERT_EQ(shortName.Char(column, row), caller.Char(column, row));
        ASSERT_EQ(shortName.Background(column, row), caller.Background(column, row));
        if (caller.Char(column, row) != ' ') {  // a blank's foreground does not show
          ASSERT_EQ(shortName.Foreground(column, row), caller.Foreground(column, row));
        }
      }

    // The address reads in order, row after row, on both screens.
    std::vector<std::string> shown, local;
    for (int row = 8; row <= 18; ++row) {
      std::string text, localText(Text(36, row, 43));
      for (int column = 36; column <= 78; ++column) text += caller.Char(column, row);
      text.erase(text.find_last_not_of(' ') + 1);
      localText.erase(localText.find_last_not_of(' ') + 1);
      if (text.empty()) break;
      shown.push_back(text);
      local.push_back(localText);
    }
    EXPECT_EQ(shown, local);
    if (!c.rows.empty()) {
      EXPECT_EQ(c.rows, shown);
    } else {
      std::string address = PString(c.fullName).str();
      for (char& ch : address) ch = ch == ' ' ? '.' : static_cast<char>(std::tolower(ch));
      address += "@" + c.domain;
      std::string joined;
      for (const std::string& row : shown) joined += row;
      EXPECT_EQ(11u, shown.size());
      EXPECT_EQ(address.substr(0, joined.size()), joined);
    }
    // An address that fits is written as it always was: on its row, then
    // the line end.
    if (c.rows.size() == 1) {
      EXPECT_NE(std::string::npos, stream.find(c.rows[0] + "\r\n"));
    }
  }
}

// Names with control bytes, as a caller who chose them may have: the picture
// on both screens, and the caller's stream, are exactly those of the name
// with its control bytes left out. Every other byte shows as it did.
TEST_F(AddressScreen, ControlBytesInTheNameAreLeftOut) {
  struct HostileName {
    const char* name;
    std::string fullName;
    std::string plain;  // the same name without its control bytes
  };
  std::string longName = std::string(100, 'N') + "\x1b[1;1f" + std::string(148, 'M');
  const std::vector<HostileName> cases = {
      {"a cursor move", "x\x1b[1;1f OWNED", "x[1;1f OWNED"},
      {"save, move, write, restore", "Jo\x1b[s\x1b[3;2fHACK\x1b[u Doe", "Jo[s[3;2fHACK[u Doe"},
      {"backspaces", "Bob\b\b\b\b\b\bX", "BobX"},
      {"a tab", "Ann\tLee", "AnnLee"},
      {"a form feed", "\fEve", "Eve"},
      {"a window title and the clipboard (OSC)",
       "\x1b]0;pwned\x07"
       "Al\x1b]52;c;ZXZpbA==\x1b\\",
       "]0;pwnedAl]52;c;ZXZpbA==\\"},
      {"DEL and a line feed", "Sam\x7f\nRay", "SamRay"},
      {"a control byte before the last space", "JOHN SMITH \x01", "JOHN SMITH "},
      {"255 bytes", longName, std::string(100, 'N') + "[1;1f" + std::string(148, 'M')},
      {"pipe codes and code page 437 stay", "\x1b|12\x8eVA|CRx", "|12\x8eVA|CRx"},
  };
  for (const HostileName& c : cases) {
    SCOPED_TRACE(c.name);
    std::string plainStream = StreamFor(c.plain);
    ScreenModel plainLocal = LocalScreen();
    std::string stream = StreamFor(c.fullName);
    EXPECT_EQ(plainStream, stream);
    RemoteScreen plainCaller, caller;
    plainCaller.Feed(AsAscii(plainStream));
    caller.Feed(AsAscii(stream));
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column) {
        SCOPED_TRACE(testing::Message() << "column " << column << ", row " << row);
        ASSERT_EQ(plainLocal.Cell(column, row).ch, LocalScreen().Cell(column, row).ch);
        ASSERT_EQ(plainLocal.Cell(column, row).attr, LocalScreen().Cell(column, row).attr);
        if (row == 25) continue;  // the caller's screen has 24 rows of picture
        ASSERT_EQ(plainCaller.Char(column, row), caller.Char(column, row));
        ASSERT_EQ(plainCaller.Background(column, row), caller.Background(column, row));
        ASSERT_EQ(plainCaller.Foreground(column, row), caller.Foreground(column, row));
      }
    EXPECT_EQ(plainCaller.CursorX(), caller.CursorX());
    EXPECT_EQ(plainCaller.CursorY(), caller.CursorY());
  }
}

struct LowerCaseCase {
  const char* name;
  std::string text;
  std::string lower;
};

TEST(AddressLowerCase, LetterTable) {
  std::string others;  // every byte that has no small letter to become
  for (int b = 1; b <= 255; ++b) {
    bool capital = (b >= 'A' && b <= 'Z') || b == 0x80 || b == 0x9A || b == 0x90 || b == 0x8E ||
                   b == 0x8F || b == 0x92 || b == 0x99 || b == 0xA5;
    if (!capital) others += static_cast<char>(b);
  }
  const std::vector<LowerCaseCase> cases = {
      {"A-Z", "JOHN Smith", "john smith"},
      // Z o ë space Å n g s t r ö m, as code page 437 holds it.
      {"Zoë Ångström", "Zo\x89 \x8fngstr\x94m", "zo\x89 \x86ngstr\x94m"},
      {"Ç Ü É Ä Å Æ Ö Ñ", "\x80\x9a\x90\x8e\x8f\x92\x99\xa5", "\x87\x81\x82\x84\x86\x91\x94\xa4"},
      {"ç ü é ä å æ ö ñ stay", "\x87\x81\x82\x84\x86\x91\x94\xa4",
       "\x87\x81\x82\x84\x86\x91\x94\xa4"},
      {"in capitals with accents", "\x8eRGER \x99ZT\x9aRK", "\x84rger \x94zt\x81rk"},
      {"Greek capitals, ß, blocks, signs and codes stay", "\xe2\xe4\xe8\xea\xe1\xb0\xdb|09@.1",
       "\xe2\xe4\xe8\xea\xe1\xb0\xdb|09@.1"},
      {"every other byte stays", others, others},
      {"empty", "", ""},
  };
  for (const LowerCaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.lower, AddressLowerCase(PString(c.text)).str());
  }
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
