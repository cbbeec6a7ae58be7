/*
 * Checks, byte for byte, what the output routines send to the caller, and beside it what they do
 * to the local screen, cursor, text attribute and door record. AnsiCallerDoor starts with a remote
 * ANSI caller, colour 7 on 0 and a line count of 1. fresh.line.All() returns the bytes sent; some
 * tests clear line.queued first to drop those of their own setup. Keys are typed ahead where
 * PausePrompt will wait for one.
 */
#include "door/output/door_output.h"

#include <gtest/gtest.h>

#include <string>

#include "door/output/pipe_codes.h"
#include "door/session/door_session.h"
#include "platform/terminal/console.h"
#include "tests/fakes/ansi_caller.h"

namespace {

// Foreground sequences with background 0, by PC colour.
constexpr const char* kForegroundOnBlack[16] = {
    "\x1b[0;30;40m", "\x1b[0;34;40m", "\x1b[0;32;40m", "\x1b[0;36;40m",
    "\x1b[0;31;40m", "\x1b[0;35;40m", "\x1b[0;33;40m", "\x1b[0;37;40m",
    "\x1b[1;30m",    "\x1b[1;34m",    "\x1b[1;32m",    "\x1b[1;36m",
    "\x1b[1;31m",    "\x1b[1;35m",    "\x1b[1;33m",    "\x1b[1;37m"};
// Dark foregrounds with another background: this prefix, then the suffix.
constexpr const char* kDarkPrefix[8] = {"\x1b[0;30", "\x1b[0;34", "\x1b[0;32", "\x1b[0;36",
                                        "\x1b[0;31", "\x1b[0;35", "\x1b[0;33", "\x1b[0;37"};
// Indexed by PC colour, so blue (1) gives 44 and red (4) gives 41. The background closes a dark
// sequence because the leading 0 has just reset it.
constexpr const char* kBackgroundSuffix[8] = {";40m", ";44m", ";42m", ";46m",
                                              ";41m", ";45m", ";43m", ";47m"};
constexpr const char* kBackground[8] = {"\x1b[40m", "\x1b[44m", "\x1b[42m", "\x1b[46m",
                                        "\x1b[41m", "\x1b[45m", "\x1b[43m", "\x1b[47m"};

// Bright colours carry no reset, so their sequence is the same on every background. Dark 4 on
// background 1 is joined from two tables as ESC[0;31 and ;44m.
std::string Expected(int color, int background) {
  if (color >= 8 || background == 0) return kForegroundOnBlack[color];
  return std::string(kDarkPrefix[color]) + kBackgroundSuffix[background];
}

TEST(AnsiSequences, ForegroundInEveryBackground) {
  for (int background = 0; background < 8; ++background)
    for (int color = 0; color < 16; ++color) {
      SCOPED_TRACE(testing::Message() << "colour " << color << " on " << background);
      EXPECT_EQ(Expected(color, background),
                ForegroundSequence(static_cast<std::uint8_t>(color),
                                   static_cast<std::uint8_t>(background))
                    .str());
    }
}

TEST(AnsiSequences, Background) {
  for (int color = 0; color < 8; ++color) {
    SCOPED_TRACE(color);
    EXPECT_EQ(kBackground[color], BackgroundSequence(static_cast<std::uint8_t>(color)).str());
  }
}

struct ColorCase {
  const char* name;
  int background;  // curBackground before the call
  int color;
  const char* sent;
};
// 28 keeps its low four bits, 12, and so sends the same bytes as "bright on black".
constexpr ColorCase kColorCases[] = {
    {"dark on blue", 1, 4, "\x1b[0;31;44m"},
    {"dark on red", 4, 1, "\x1b[0;34;41m"},
    {"bright on red", 4, 9, "\x1b[1;34m"},
    {"bright on black", 0, 12, "\x1b[1;31m"},
    {"dark on black", 0, 7, "\x1b[0;37;40m"},
    {"black on grey", 7, 0, "\x1b[0;30;47m"},
    {"above 15 keeps its low bits", 0, 28, "\x1b[1;31m"},
};

TEST(DoorOutput, SetForegroundSendsAndSetsBothSides) {
  for (const ColorCase& c : kColorCases) {
    SCOPED_TRACE(c.name);
    AnsiCallerDoor fresh;
    // The background lives in two places: the door record feeds the sequence, the console feeds
    // the local attribute. Both are set so that 9 on 4 ends as attribute 0x49.
    door.curBackground = static_cast<std::uint8_t>(c.background);
    SetTextBackground(c.background);
    SetForeground(static_cast<std::uint8_t>(c.color));
    EXPECT_EQ(c.sent, fresh.line.All());
    EXPECT_EQ(c.color & 15, door.curForeground);
    EXPECT_EQ((c.background << 4) | (c.color & 15), TextAttribute());
  }
}

TEST(DoorOutput, Utf8CallerGetsBrightColoursAsSuch) {
  // Terminals that show bold only as bold still show ESC[9Xm bright; resets
  // are as in every stream.
  constexpr ColorCase kUtf8Cases[] = {
      {"bright on black", 0, 12, "\x1b[1;91m"}, {"dark grey on red", 4, 8, "\x1b[1;90m"},
      {"white", 0, 15, "\x1b[1;97m"},           {"dark on black", 0, 7, "\x1b[0;37;40m"},
      {"dark on blue", 1, 4, "\x1b[0;31;44m"},
  };
  for (const ColorCase& c : kUtf8Cases) {
    SCOPED_TRACE(c.name);
    AnsiCallerDoor fresh;
    door.callerUtf8 = true;
    door.curBackground = static_cast<std::uint8_t>(c.background);
    SetForeground(static_cast<std::uint8_t>(c.color));
    EXPECT_EQ(c.sent, fresh.line.All());
  }
}

TEST(DoorOutput, SetBackgroundKeepsForegroundAndBlink) {
  AnsiCallerDoor fresh;
  // 0x8C is blink (0x80) with foreground 12 on 0. SetBackground replaces bits 4-6: 0x80 + 0x30 +
  // 0x0C = 0xBC.
  SetTextAttribute(0x8C);
  SetBackground(3);
  EXPECT_EQ("\x1b[46m", fresh.line.All());
  EXPECT_EQ(3, door.curBackground);
  EXPECT_EQ(0xBC, TextAttribute());
}

TEST(DoorOutput, SetColorsChoosesTheForegroundByTheOldBackground) {
  AnsiCallerDoor fresh;
  door.curBackground = 4;
  // SetForeground runs while curBackground is still 4, so its sequence names red (41), and the
  // ESC[40m behind it is needed to reach black.
  SetColors(7, 0);
  EXPECT_EQ("\x1b[0;37;41m\x1b[40m", fresh.line.All());
  EXPECT_EQ(7, door.curForeground);
  EXPECT_EQ(0, door.curBackground);
  EXPECT_EQ(0x07, TextAttribute());
}

TEST(DoorOutput, GotoXY) {
  AnsiCallerDoor fresh;
  DoorGotoXY(29, 19);
  EXPECT_EQ("\x1b[19;29H", fresh.line.All());
  EXPECT_EQ(29, CursorX());
  EXPECT_EQ(19, CursorY());
  EXPECT_EQ(19, door.linesSincePause);
}

TEST(DoorOutput, GotoXYOutsideTheLocalWindowStillReachesTheCaller) {
  AnsiCallerDoor fresh;
  MoveCursor(5, 6);
  // Row 25 lies outside the 24-row window, so the local cursor stays; the line count takes the row
  // all the same.
  DoorGotoXY(1, 25);
  EXPECT_EQ("\x1b[25;1H", fresh.line.All());
  EXPECT_EQ(5, CursorX());
  EXPECT_EQ(6, CursorY());
  EXPECT_EQ(25, door.linesSincePause);
}

TEST(DoorOutput, WithoutAnsiColourAndCursorRoutinesChangeNothing) {
  AnsiCallerDoor fresh;
  door.ansiEnabled = false;
  door.linesSincePause = 5;
  MoveCursor(4, 4);
  SetTextAttribute(0x1E);
  SetForeground(12);
  SetBackground(2);
  SetColors(3, 5);
  DoorGotoXY(10, 10);
  EXPECT_EQ("", fresh.line.All());
  EXPECT_EQ(0x1E, TextAttribute());
  EXPECT_EQ(7, door.curForeground);
  EXPECT_EQ(0, door.curBackground);
  EXPECT_EQ(4, CursorX());
  EXPECT_EQ(4, CursorY());
  EXPECT_EQ(5, door.linesSincePause);
}

TEST(DoorOutput, ClearScreenWithAnsiClearsTheWindowOnly) {
  AnsiCallerDoor fresh;
  for (int cell = 0; cell < 80 * 25; ++cell) WriteScreenCell(cell, 'x', 0x1F);
  MoveCursor(7, 9);
  door.linesSincePause = 12;
  // Cleared cells take the current attribute: background 4 with foreground 7 gives 0x47. The
  // colour sequence this call sends is then dropped from the line, so the check sees just the
  // clear.
  SetBackground(4);
  fresh.line.queued.clear();
  DoorClearScreen();
  EXPECT_EQ("\x1b[2J\x1b[H", fresh.line.All());
  EXPECT_EQ(std::string(80, ' '), LocalScreen().RowText(1));
  EXPECT_EQ(std::string(80, ' '), LocalScreen().RowText(24));
  EXPECT_EQ(0x47, LocalScreen().Cell(80, 24).attr);
  EXPECT_EQ(std::string(80, 'x'), LocalScreen().RowText(25));
  EXPECT_EQ(1, CursorX());
  EXPECT_EQ(1, CursorY());
  EXPECT_EQ(1, door.linesSincePause);
}

TEST(DoorOutput, ClearScreenWithoutAnsiIsANewLine) {
  AnsiCallerDoor fresh;
  door.ansiEnabled = false;
  door.linesSincePause = 12;
  ConsoleWrite("abc");
  // Without ANSI the old text stays and one more line is counted, 12 to 13, where the ANSI path
  // goes back to 1.
  DoorClearScreen();
  EXPECT_EQ("\r\n", fresh.line.All());
  EXPECT_EQ("abc", LocalScreen().RowText(1).substr(0, 3));
  EXPECT_EQ(1, CursorX());
  EXPECT_EQ(2, CursorY());
  EXPECT_EQ(13, door.linesSincePause);
}

TEST(DoorOutput, ClearEol) {
  for (bool ansi : {true, false}) {
    SCOPED_TRACE(ansi ? "ansi" : "plain");
    AnsiCallerDoor fresh;
    door.ansiEnabled = ansi;
    ConsoleWrite("abcdef");
    MoveCursor(3, 1);
    DoorClearEol();
    EXPECT_EQ(ansi ? "\x1b[K" : "", fresh.line.All());
    EXPECT_EQ("ab    ", LocalScreen().RowText(1).substr(0, 6));
    EXPECT_EQ(3, CursorX());
  }
}

TEST(DoorOutput, WriteGoesThroughTheInterpreterOnlyWithAnsi) {
  for (bool ansi : {true, false}) {
    SCOPED_TRACE(ansi ? "ansi" : "plain");
    AnsiCallerDoor fresh;
    door.ansiEnabled = ansi;
    // With ANSI the sequence moves the local cursor to row 3, column 4. Without it the ESC and its
    // parameters are shown as characters, eight cells with the ab.
    DoorWrite("\x1b[3;4Hab");
    EXPECT_EQ("\x1b[3;4Hab", fresh.line.All());
    if (ansi) {
      EXPECT_EQ('a', LocalScreen().Cell(4, 3).ch);
      EXPECT_EQ(6, CursorX());
    } else {
      EXPECT_EQ('\x1b', LocalScreen().Cell(1, 1).ch);
      EXPECT_EQ("\x1b[3;4Hab", LocalScreen().RowText(1).substr(0, 8));
    }
  }
}

struct LongLineCase {
  const char* name;
  std::size_t length;
  bool ansi;
  const char* remoteEnd;  // what is left of CR LF
  int col, row;           // local cursor afterwards
};
// The text holds 255 bytes at most, line end included, so 253 + 2 just fit. 254 characters fill
// three rows of 80 and 14 columns; the one LF that still fits moves down from row 4 to row 5 and
// stays in column 15. The plain path ends the line separately, so 255 characters still lead to
// column 1.
constexpr LongLineCase kLongLines[] = {
    {"253 bytes", 253, true, "\r\n", 1, 5},
    {"254 bytes keep CR only", 254, true, "\r", 15, 5},  // local LF only
    {"255 bytes keep no line end", 255, true, "", 16, 4},
    {"plain local path always ends the line", 255, false, "", 1, 5},
};

TEST(DoorOutput, WriteLineEndIsCutWithTheText) {
  for (const LongLineCase& c : kLongLines) {
    SCOPED_TRACE(c.name);
    AnsiCallerDoor fresh;
    door.ansiEnabled = c.ansi;
    std::string text(c.length, 'x');
    DoorWriteLine(PString(text));
    EXPECT_EQ(text + c.remoteEnd, fresh.line.All());
    EXPECT_EQ(c.col, CursorX());
    EXPECT_EQ(c.row, CursorY());
    EXPECT_EQ(2, door.linesSincePause);
  }
}

TEST(DoorOutput, LinesAreCountedWithoutPageBreak) {
  AnsiCallerDoor fresh;
  // The count starts at 1, so 22 lines make 23. The next one reaches 24 and goes back to 1, page
  // break or not.
  for (int i = 1; i <= 22; ++i) DoorWriteLine("x");
  EXPECT_EQ(23, door.linesSincePause);
  DoorNewLine();
  EXPECT_EQ(1, door.linesSincePause);
  DoorWrite("no count\r\n");
  EXPECT_EQ(1, door.linesSincePause);
  EXPECT_EQ(std::string::npos, fresh.line.All().find("Paused"));
}

TEST(DoorOutput, CounterAboveTheBreakNeverPauses) {
  AnsiCallerDoor fresh;
  door.pageBreakEnabled = true;
  // DoorGotoXY sets the count to 24 without testing it, and the first line makes it 25.
  // DoorWriteLine tests for equality with 24, so the count runs on: 24 + 30 = 54.
  DoorGotoXY(1, 24);
  for (int i = 0; i < 30; ++i) DoorNewLine();
  EXPECT_EQ(54, door.linesSincePause);
  EXPECT_EQ(std::string::npos, fresh.line.All().find("Paused"));
}

// The built-in prompt as sent with curBackground 0: |09 >> |15 ... |09 <<.
const std::string kPromptBytes =
    "\x1b[1;34m>> \x1b[1;37mPaused Hit a Key \x1b[1;34m<<" + std::string(23, '\b') + "\x1b[K";

TEST(DoorOutput, The23rdLinePausesAfterItsLine) {
  AnsiCallerDoor fresh;
  door.pageBreakEnabled = true;
  // The two line feeds are read and passed over; k ends the wait, and all three must be gone
  // afterwards.
  fresh.keyboard.Type({10, 10, 'k'});
  for (int i = 1; i <= 22; ++i) DoorWriteLine("x");
  EXPECT_EQ(std::string::npos, fresh.line.All().find("Paused"));
  fresh.line.queued.clear();
  DoorWriteLine("last");
  // A line feed does not end the pause; the colours come back afterwards.
  EXPECT_EQ("last\r\n" + kPromptBytes + "\x1b[0;37;40m\x1b[40m", fresh.line.All());
  EXPECT_TRUE(fresh.keyboard.keys_.empty());
  EXPECT_EQ(1, door.linesSincePause);
}

TEST(DoorOutput, PausePromptRemovesItselfOnBothScreens) {
  AnsiCallerDoor fresh;
  // Colours other than the starting ones, to be put back at the end: 3 on 1 gives ESC[0;36;44m,
  // then ESC[44m, and attribute 0x13.
  SetColors(3, 1);
  fresh.line.queued.clear();
  fresh.keyboard.Type({'k'});
  PausePrompt();
  EXPECT_EQ("\x1b[1;34m>> \x1b[1;37mPaused Hit a Key \x1b[1;34m<<" + std::string(23, '\b') +
                "\x1b[K\x1b[0;36;44m\x1b[44m",
            fresh.line.All());
  // The prompt started at the left edge: the last backspace does not move.
  EXPECT_EQ(std::string(80, ' '), LocalScreen().RowText(1));
  EXPECT_EQ(1, CursorX());
  EXPECT_EQ(0x13, TextAttribute());
  EXPECT_EQ(1, door.linesSincePause);
}

TEST(DoorOutput, CustomPausePromptBacksOverItsVisibleLength) {
  AnsiCallerDoor fresh;
  // Seven bytes but four visible characters, so four backspaces bring the cursor back to column
  // 10.
  door.pausePromptText = "|12Wait";
  fresh.keyboard.Type({'k'});
  MoveCursor(10, 2);
  PausePrompt();
  EXPECT_EQ("\x1b[1;31mWait\b\b\b\b\x1b[K\x1b[0;37;40m\x1b[40m", fresh.line.All());
  EXPECT_EQ(10, CursorX());
  EXPECT_EQ(std::string(80, ' '), LocalScreen().RowText(2));
}

TEST(DoorOutput, LocalModeSendsNothing) {
  AnsiCallerDoor fresh;
  door.localMode = true;
  door.pageBreakEnabled = true;
  // Meant for the PausePrompt below; the few lines written before it stay short of the page break,
  // so one key is enough.
  fresh.keyboard.Type({'k'});
  DoorWrite("abc");
  DoorWriteLine("def");
  DoorNewLine();
  DoorClearEol();
  SetColors(12, 3);
  DoorGotoXY(5, 5);
  PipeWrite("|14x|CRy");
  // Code 20 sets background 4, and foreground 14 comes from the call before; PausePrompt restores
  // both, which gives 0x4E.
  PipeWriteLine("|20z");
  PausePrompt();
  DoorWrite("\x1b[6n");
  DoorClearScreen();
  EXPECT_EQ("", fresh.line.All());
  // The local side goes on as with a caller.
  EXPECT_EQ(14, door.curForeground);
  EXPECT_EQ(4, door.curBackground);
  EXPECT_EQ(0x4E, TextAttribute());
}

}  // namespace
