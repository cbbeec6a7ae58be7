/*
 * Pins down how the local ANSI interpreter turns bytes into cursor moves, colours, erased rows,
 * windows, tabs and replies. Most tests walk a table: a new AnsiCallerDoor gives the start state,
 * the test sets cursor or attribute, the case's bytes go through LocalAnsiWrite, and the result is
 * read back from the screen model and the global door session. Many cases run twice, in one write
 * and byte by byte, since the interpreter's state has to survive between writes. The fixture must
 * be built before door or the cursor is touched, because the cases rely on its starting window and
 * colours.
 */
#include "door/output/local_ansi.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "door/output/door_output.h"
#include "door/session/door_session.h"
#include "platform/terminal/console.h"
#include "tests/fakes/ansi_caller.h"

namespace {

// Feeds `bytes` to the interpreter in pieces of `step` bytes.
void Feed(std::string_view bytes, std::size_t step) {
  // A step of 0 would never advance on non-empty bytes, so callers pass at least 1. The last piece
  // may be shorter, as substr stops at the end.
  for (std::size_t i = 0; i < bytes.size(); i += step)
    LocalAnsiWrite(PString(bytes.substr(i, step)));
}

// Whole, then byte by byte: a line splits sequences anywhere.
std::array<std::size_t, 2> Steps(std::string_view bytes) {
  // With the full size as step, Feed makes a single write; with 1, the state flags must carry the
  // sequence across every byte boundary.
  return {bytes.size(), 1};
}

// Writes all 2000 cells by index, so row 25 is filled too although it lies outside the starting
// window. The erase cases need that to tell cleared rows from untouched ones.
void FillScreen(char ch) {
  for (int cell = 0; cell < 80 * 25; ++cell)
    WriteScreenCell(cell, static_cast<std::uint8_t>(ch), 7);
}

struct CursorCase {
  const char* name;
  std::string_view bytes;
  // Start and expected positions are both window-relative, as MoveCursor and CursorX/CursorY use
  // them.
  int fromCol, fromRow;
  int col, row;
};
// Literals such as ESC A are split in two because a hex escape takes in every following hex digit:
// "\x1bA" would be one oversized character. H is no hex digit and needs no split. Number cases:
// 65541 - 65536 = 5, so row 5; 99999 keeps 34463, which is -31073 as a signed 16-bit number and is
// raised to 1. Row 25 passes the interpreter's own limit of 25, but MoveCursor ignores it because
// the window has 24 rows.
constexpr CursorCase kCursorCases[] = {
    {"row and column", "\x1b[5;10H", 3, 3, 10, 5},
    {"f is H", "\x1b[5;10f", 3, 3, 10, 5},
    {"empty is home", "\x1b[H", 3, 3, 1, 1},
    {"row alone, column 1", "\x1b[5H", 3, 3, 1, 5},
    {"empty row means 1", "\x1b[;10H", 3, 3, 10, 1},
    {"column is all after the first ;", "\x1b[4;2;3H", 3, 3, 1, 4},
    {"row beyond 25 ignored", "\x1b[30;10H", 3, 3, 3, 3},
    {"column beyond 80 ignored", "\x1b[5;90H", 3, 3, 3, 3},
    {"row 25 is off-window", "\x1b[25;1H", 3, 3, 3, 3},
    {"number keeps its low 16 bits", "\x1b[65541;7H", 3, 3, 7, 5},
    {"huge negative low bits count as 1", "\x1b[99999;7H", 3, 3, 7, 1},
    {"past 32 bits reads as 0", "\x1b[99999999999;7H", 3, 3, 7, 1},
    {"up", "\x1b[A", 3, 3, 3, 2},
    {"up at the top row is not clamped", "\x1b[A", 3, 1, 3, 1},
    {"up too far does nothing", "\x1b[5A", 3, 3, 3, 3},
    {"down 0 counts as 1", "\x1b[0B", 3, 3, 3, 4},
    {"down off the window", "\x1b[B", 3, 24, 3, 24},
    {"right 2", "\x1b[2C", 3, 3, 5, 3},
    {"right negative counts as 1", "\x1b[-5C", 3, 3, 4, 3},
    {"right off the window", "\x1b[C", 80, 3, 80, 3},
    {"left 3 at column 2 does nothing", "\x1b[3D", 2, 3, 2, 3},
    {"left to column 1", "\x1b[1D", 2, 3, 1, 3},
    {"ESC A",
     "\x1b"
     "A",
     3, 3, 3, 2},
    {"ESC B",
     "\x1b"
     "B",
     3, 3, 3, 4},
    {"ESC C",
     "\x1b"
     "C",
     3, 3, 4, 3},
    {"ESC H", "\x1bH", 3, 3, 1, 1},
    {"ESC A then text",
     "\x1b"
     "AHi",
     3, 3, 5, 2},
    {"ignored bytes after ESC keep the escape",
     "\x1bxZ\x1b"
     "B",
     3, 3, 3, 4},
    {"text after a finished sequence", "\x1b[2;2Hab", 3, 3, 4, 2},
};

TEST(LocalAnsi, CursorMoves) {
  for (const CursorCase& c : kCursorCases)
    for (std::size_t step : Steps(c.bytes)) {
      SCOPED_TRACE(testing::Message() << c.name << ", step " << step);
      AnsiCallerDoor fresh;  // window rows 1-24
      MoveCursor(c.fromCol, c.fromRow);
      Feed(c.bytes, step);
      EXPECT_EQ(c.col, CursorX());
      EXPECT_EQ(c.row, CursorY());
      // Each case must end in the text state. A leftover flag would swallow the next output as
      // part of a sequence.
      EXPECT_FALSE(door.ansiEscapeSeen);
      EXPECT_TRUE(door.ansiParamText.empty());
    }
}

struct SaveCase {
  const char* name;
  std::string_view bytes;
  int col, row;
  int attribute;
};
// ESC [0;32m sets 7 on 0 and then green, giving 0x02. ESC 8 brings back the saved 0x1E, while ESC
// [u leaves 0x02 in place. Without an earlier save the move has no effect, yet ESC 8 still writes
// the session's saved attribute.
constexpr SaveCase kSaveCases[] = {
    {"ESC 7 / ESC 8 restore position and attribute",
     "\x1b"
     "7\x1b[9;9H\x1b[0;32m\x1b"
     "8",
     4, 6, 0x1E},
    {"ESC [s / ESC [u restore the position only", "\x1b[s\x1b[9;9H\x1b[0;32m\x1b[u", 4, 6, 0x02},
    {"ESC [u before any save does not move", "\x1b[u", 4, 6, 0x1E},
    {"ESC 8 before any save: attribute 0",
     "\x1b"
     "8",
     4, 6, 0x00},
};

TEST(LocalAnsi, SaveAndRestore) {
  for (const SaveCase& c : kSaveCases)
    for (std::size_t step : Steps(c.bytes)) {
      SCOPED_TRACE(testing::Message() << c.name << ", step " << step);
      AnsiCallerDoor fresh;
      MoveCursor(4, 6);
      // Set on the console directly, so the interpreter's own colours don't know 0x1E; after a
      // colour sequence it can only come back through the saved attribute.
      SetTextAttribute(0x1E);
      Feed(c.bytes, step);
      EXPECT_EQ(c.col, CursorX());
      EXPECT_EQ(c.row, CursorY());
      EXPECT_EQ(c.attribute, TextAttribute());
    }
}

struct ColorCase {
  const char* name;
  std::string_view bytes;
  // Background in the high four bits, foreground with its bright bit in the low four. For
  // 0;1;31;44;32: reset gives 7 on 0, bold 15, red 4|8 = 12, blue background 1, green 2|8 = 10, so
  // 0x1A.
  int attribute;
  bool bold;
};
// From the start state: interpreter colours 15 on 0, attribute 0x87 (blink).
constexpr ColorCase kColorCases[] = {
    {"bold red", "\x1b[1;31m", 0x0C, true},
    {"red bold", "\x1b[31;1m", 0x0C, true},
    {"2 leaves the bright bit", "\x1b[0;1m\x1b[2m", 0x0F, false},
    {"after 2 a colour is dark", "\x1b[0;1m\x1b[2m\x1b[32m", 0x02, false},
    {"reset then blue background", "\x1b[0;44m", 0x17, false},
    {"7 with grey gives black on grey", "\x1b[0m\x1b[7m", 0x70, false},
    {"7 with bright white keeps it", "\x1b[1;37;7m", 0x7F, true},
    {"empty is a reset", "\x1b[m", 0x07, false},
    {"empty middle parameter resets", "\x1b[1;;33m", 0x06, false},
    {"5 changes no colour and clears blink", "\x1b[5m", 0x0F, false},
    {"4 is blue without bold", "\x1b[1;4m", 0x01, false},
    {"unknown parameter runs the tail", "\x1b[38m", 0x0F, false},
    {"30 is black", "\x1b[30m", 0x00, false},
    {"background digits", "\x1b[0;46m", 0x37, false},
    {"low 16 bits of a parameter", "\x1b[0;65568m", 0x02, false},
    {"hexadecimal parameter", "\x1b[0;$1Fm", 0x04, false},
    {"fifth parameter is carried out", "\x1b[0;1;31;44;32m", 0x1A, true},
    {"seventh parameter is carried out", "\x1b[0;1;2;3;4;40;45m", 0x51, false},
};

TEST(LocalAnsi, Colors) {
  for (const ColorCase& c : kColorCases)
    for (std::size_t step : Steps(c.bytes)) {
      SCOPED_TRACE(testing::Message() << c.name << ", step " << step);
      AnsiCallerDoor fresh;
      // Differs from the interpreter's 15 on 0 and has blink set, so even a parameter that changes
      // no colour shows its effect: both colours are written back and 0x87 becomes 0x0F.
      SetTextAttribute(0x87);
      Feed(c.bytes, step);
      EXPECT_EQ(c.attribute, TextAttribute());
      EXPECT_EQ(c.bold, door.ansiBold);
      // The bright bit is stored in ansiForeground itself, not added on output, which is why it
      // outlives parameter 2.
      EXPECT_EQ(c.attribute & 0x0F, door.ansiForeground);
      EXPECT_EQ(c.attribute >> 4, door.ansiBackground);
    }
}

TEST(LocalAnsi, ColorParametersKeepTheFirstFour) {
  AnsiCallerDoor fresh;
  LocalAnsiWrite("\x1b[0;1;31;44;32m");
  EXPECT_EQ(0, door.ansiParams[0]);
  EXPECT_EQ(1, door.ansiParams[1]);
  EXPECT_EQ(31, door.ansiParams[2]);
  EXPECT_EQ(44, door.ansiParams[3]);
  // All four slots are zeroed before a sequence is read, so the 1 left in slot 1 by the first
  // sequence must be gone.
  LocalAnsiWrite("\x1b[33m");
  EXPECT_EQ(33, door.ansiParams[0]);
  EXPECT_EQ(0, door.ansiParams[1]);
}

TEST(LocalAnsi, ColorSequenceOverridesSetForeground) {
  // The interpreter keeps its own colours: SetForeground changes the
  // attribute only, and the next colour sequence writes both fields back.
  AnsiCallerDoor fresh;
  SetForeground(12);
  LocalAnsiWrite("\x1b[44m");
  // Background 1 joins the interpreter's foreground 15; the 12 set above is lost.
  EXPECT_EQ(0x1F, TextAttribute());
}

struct EraseCase {
  const char* name;
  std::string_view bytes;
  int fromRow;
  int clearedFrom, clearedTo;  // screen rows now blank (0, 0: none)
  // A partial erase leaves rows 2-25 as the window, and the saved row is then applied relative to
  // it: from row 10 the cursor lands on screen row 11. When the part to clear would be an empty
  // window, as for 1J on row 1 (rows 2 to 1), SetWindow ignores it and the current window is
  // cleared whole.
  int windowTop, windowBottom;
  int screenX, screenY;
  // J and 1J set the background to 0 before clearing, so 0x1F blanks as 0x0F; 2J and form feed
  // keep 0x1F.
  int blankAttribute;
};
// Screen full of 'x', window rows 1-24, cursor at column 5, attribute 0x1F.
constexpr EraseCase kEraseCases[] = {
    {"J clears below", "\x1b[J", 10, 11, 25, 2, 25, 5, 11, 0x0F},
    {"0J is J", "\x1b[0J", 10, 11, 25, 2, 25, 5, 11, 0x0F},
    {"non-numeric is J", "\x1b[xJ", 10, 11, 25, 2, 25, 5, 11, 0x0F},
    {"1J clears rows 2 to the cursor row", "\x1b[1J", 10, 2, 10, 2, 25, 5, 11, 0x0F},
    {"1J on the first row clears the window", "\x1b[1J", 1, 1, 24, 2, 25, 5, 2, 0x0F},
    {"J on screen row 25 clears the whole window", "\x1b[0;24r\x1b[25;5H\x1b[J", 10, 1, 25, 2, 25,
     1, 2, 0x0F},
    {"2J clears the window and homes", "\x1b[2J", 10, 1, 24, 1, 24, 1, 1, 0x1F},
    {"3J does nothing", "\x1b[3J", 10, 0, 0, 1, 24, 5, 10, 0x1F},
    {"form feed clears the window and homes", "\f", 10, 1, 24, 1, 24, 1, 1, 0x1F},
};

TEST(LocalAnsi, EraseInDisplay) {
  for (const EraseCase& c : kEraseCases)
    for (std::size_t step : Steps(c.bytes)) {
      SCOPED_TRACE(testing::Message() << c.name << ", step " << step);
      AnsiCallerDoor fresh;
      FillScreen('x');
      // An arbitrary non-zero count, to show that erasing leaves the pause counter alone.
      door.linesSincePause = 7;
      MoveCursor(5, c.fromRow);
      SetTextAttribute(0x1F);
      Feed(c.bytes, step);
      for (int row = 1; row <= 25; ++row) {
        // The pair 0, 0 matches no row, so such a case expects the screen untouched.
        bool cleared = row >= c.clearedFrom && row <= c.clearedTo;
        EXPECT_EQ(std::string(80, cleared ? ' ' : 'x'), LocalScreen().RowText(row)) << row;
        if (cleared) {
          EXPECT_EQ(c.blankAttribute, LocalScreen().Cell(40, row).attr) << row;
        }
      }
      EXPECT_EQ(c.windowTop, LocalScreen().WindowTop());
      EXPECT_EQ(c.windowBottom, LocalScreen().WindowBottom());
      EXPECT_EQ(c.screenX, LocalScreen().ScreenX());
      EXPECT_EQ(c.screenY, LocalScreen().ScreenY());
      EXPECT_EQ(7, door.linesSincePause);
    }
}

struct RegionCase {
  const char* name;
  std::string_view bytes;
  int top, bottom;  // window rows afterwards
  // An accepted region puts the cursor on its first row; an ignored one leaves it on row 3.
  int screenY;
};
// Parameters are 0-based, so 1;24 becomes rows 2-25. In 1;2;3 the bottom text "2;3" is no number
// and reads as 0, giving rows 2 to 1, which SetWindow refuses.
constexpr RegionCase kRegionCases[] = {
    {"empty is row 1 alone", "\x1b[r", 1, 1, 1},
    {"1;24 is rows 2-25", "\x1b[1;24r", 2, 25, 2},
    {"bottom alone", "\x1b[5r", 1, 6, 1},
    {"bottom above top is ignored", "\x1b[5;3r", 1, 24, 3},
    {"beyond the screen is ignored", "\x1b[0;30r", 1, 24, 3},
    {"negative top is ignored", "\x1b[-1;5r", 1, 24, 3},
    {"bottom is all after the first ;", "\x1b[1;2;3r", 1, 24, 3},
};

TEST(LocalAnsi, ScrollRegion) {
  for (const RegionCase& c : kRegionCases)
    for (std::size_t step : Steps(c.bytes)) {
      SCOPED_TRACE(testing::Message() << c.name << ", step " << step);
      AnsiCallerDoor fresh;
      MoveCursor(3, 3);
      Feed(c.bytes, step);
      EXPECT_EQ(c.top, LocalScreen().WindowTop());
      EXPECT_EQ(c.bottom, LocalScreen().WindowBottom());
      EXPECT_EQ(1, LocalScreen().WindowLeft());
      EXPECT_EQ(80, LocalScreen().WindowRight());
      EXPECT_EQ(c.screenY, LocalScreen().ScreenY());
    }
}

struct TabCase {
  const char* name;
  int fromCol;
  int spaces;
  int col, row;
};
// One space is written before the column is tested, so column 8 goes on to 16. From column 80 that
// space wraps to column 1 of the next row and seven more reach column 8.
constexpr TabCase kTabCases[] = {
    {"column 1 writes 7", 1, 7, 8, 3},
    {"a stop moves to the next", 8, 8, 16, 3},
    {"column 79 writes 1", 79, 1, 80, 3},
    {"column 80 wraps and goes on to 8", 80, 8, 8, 4},
};

TEST(LocalAnsi, TabStops) {
  for (const TabCase& c : kTabCases) {
    SCOPED_TRACE(c.name);
    AnsiCallerDoor fresh;
    FillScreen('x');
    MoveCursor(c.fromCol, 3);
    LocalAnsiWrite("\t");
    EXPECT_EQ(c.col, CursorX());
    EXPECT_EQ(c.row, CursorY());
    // Counted over two rows because the tab from column 80 puts its first blank on row 3 and the
    // rest on row 4.
    int blanks = 0;
    for (int row = 3; row <= 4; ++row)
      for (char ch : LocalScreen().RowText(row)) blanks += ch == ' ';
    EXPECT_EQ(c.spaces, blanks);
  }
}

TEST(LocalAnsi, TabInAWindowNarrowerThanAStopIsOneSpace) {
  AnsiCallerDoor fresh;
  // No column from 1 to 5 is a multiple of 8, so looking for a stop here would never end.
  SetWindow(1, 1, 5, 5);
  LocalAnsiWrite("\t");
  EXPECT_EQ(2, CursorX());
}

struct ReportCase {
  const char* name;
  std::string_view bytes;
  bool localMode;
  const char* sent;
};
// With the region on rows 2-25, row 3 is screen row 4, yet the reply still says 3.
constexpr ReportCase kReportCases[] = {
    {"6n", "\x1b[6n", false, "\x1b[3;12R"},
    {"any parameter", "\x1b[n", false, "\x1b[3;12R"},
    {"window-relative", "\x1b[1;24r\x1b[3;12H\x1b[6n", false, "\x1b[3;12R"},
    {"local mode sends nothing", "\x1b[6n", true, ""},
};

TEST(LocalAnsi, CursorPositionReport) {
  for (const ReportCase& c : kReportCases)
    for (std::size_t step : Steps(c.bytes)) {
      SCOPED_TRACE(testing::Message() << c.name << ", step " << step);
      AnsiCallerDoor fresh;
      door.localMode = c.localMode;
      MoveCursor(12, 3);
      Feed(c.bytes, step);
      EXPECT_EQ(c.sent, fresh.line.All());
      // The reply goes to the caller only and must not be drawn on the local screen.
      EXPECT_EQ(std::string(80, ' '), LocalScreen().RowText(3));
    }
}

TEST(LocalAnsi, UnfinishedSequenceCollectsUntilACommandByte) {
  for (std::size_t step : {std::size_t{8}, std::size_t{1}}) {
    SCOPED_TRACE(step);
    AnsiCallerDoor fresh;
    MoveCursor(3, 3);
    // None of these bytes is a command byte, not even h, so they pile up as parameter text and
    // nothing is drawn.
    Feed("\x1b[?7hxyz", step);
    EXPECT_TRUE(door.ansiCsiSeen);
    EXPECT_EQ("?7hxyz", door.ansiParamText);
    EXPECT_EQ(std::string(80, ' '), LocalScreen().RowText(3));
    Feed("A", step);  // carried out as "up" with a parameter that is no number
    EXPECT_EQ(2, CursorY());
    EXPECT_FALSE(door.ansiEscapeSeen);
    EXPECT_FALSE(door.ansiCsiSeen);
  }
}

TEST(LocalAnsi, LineEndAfterAnUnfinishedSequenceIsCollected) {
  AnsiCallerDoor fresh;
  MoveCursor(3, 3);
  DoorWriteLine("\x1b[");
  // The line end arrives as LF, CR on the local side and is taken as parameter text, so the cursor
  // stays put.
  EXPECT_EQ("\n\r", door.ansiParamText);
  EXPECT_EQ(3, CursorX());
  EXPECT_EQ(3, CursorY());
}

TEST(LocalAnsi, ParameterTextStopsAt255) {
  AnsiCallerDoor fresh;
  MoveCursor(3, 3);
  LocalAnsiWrite("\x1b[");
  for (int i = 0; i < 3; ++i) LocalAnsiWrite(PString(std::string(200, '1')));
  // 600 digits were sent; those past 255 are dropped without ending the sequence.
  EXPECT_EQ(255u, door.ansiParamText.size());
  // The command byte no longer fits, yet it still ends the sequence.
  LocalAnsiWrite("Hab");
  EXPECT_FALSE(door.ansiEscapeSeen);
  EXPECT_TRUE(door.ansiParamText.empty());
  // The command is passed on separately from the text, so H still runs. The remaining digits are
  // too large a number and read as 0, which counts as row 1, so "ab" lands at home.
  EXPECT_EQ("ab", LocalScreen().RowText(1).substr(0, 2));
}

TEST(LocalAnsi, ConsoleControlBytesPassThrough) {
  AnsiCallerDoor fresh;
  LocalAnsiWrite("ab\bc\r\nd\a");
  // Backspace steps back over the b and c overwrites it.
  EXPECT_EQ("ac", LocalScreen().RowText(1).substr(0, 2));
  EXPECT_EQ('d', LocalScreen().Cell(1, 2).ch);
  EXPECT_EQ(1, fresh.terminal.bells);
}

}  // namespace
