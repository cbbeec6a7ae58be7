/*
 * Runs fixed texts through the pipe-code functions and compares the results with literal values.
 * The writing tests look at both outputs of one call: the bytes recorded for the caller in
 * fresh.line, and the local screen with its cursor and colours. The door's state is global, so
 * each case makes its own AnsiCallerDoor before it writes; the expected values count on colour 7
 * on 0 and an empty first row. The measuring functions only take and return values, so their tests
 * need no door.
 */
#include "door/output/pipe_codes.h"

#include <gtest/gtest.h>

#include <string>

#include "door/session/door_session.h"
#include "platform/terminal/console.h"
#include "tests/fakes/ansi_caller.h"

namespace {

struct PipeCase {
  const char* name;
  const char* text;
  const char* sent;   // to the caller, starting from 7 on 0
  const char* shown;  // local row 1 from column 1
  // The door's colour fields after the write, not only the colours that the text names.
  int foreground, background;
};
// A foreground of 8 or more goes out as bright plus the colour less 8: 12 gives 1;31. A lower one
// starts with 0, which also resets the background, so that is sent again: |04 after |20 gives
// 0;31;41. Blanks count before a digit but not after it, so "| 5" is a code and "|5 " is text.
constexpr PipeCase kPipeCases[] = {
    {"foreground 12", "|12Hi", "\x1b[1;31mHi", "Hi", 12, 0},
    {"background 0", "|16Hi", "\x1b[40mHi", "Hi", 7, 0},
    {"background 7", "|23", "\x1b[47m", "", 7, 7},
    {"01 is the lowest foreground", "|01x", "\x1b[0;34;40mx", "x", 1, 0},
    {"00 is dropped", "|00Hi", "Hi", "Hi", 7, 0},
    {"24 is dropped", "|24Hi", "Hi", "Hi", 7, 0},
    {"99 is dropped", "|99Hi", "Hi", "Hi", 7, 0},
    {"a negative number is dropped", "|-1Hi", "Hi", "Hi", 7, 0},
    {"letters are shown", "|xyHi", "|xyHi", "|xyHi", 7, 0},
    {"a bar inside the text", "a|xyHi", "a|xyHi", "a|xyHi", 7, 0},
    {"digit and letter", "|1x", "|1x", "|1x", 7, 0},
    {"digit and space", "|5 ", "|5 ", "|5 ", 7, 0},
    {"space and digit is a number", "| 5", "\x1b[0;35;40m", "", 5, 0},
    {"a sign is a number", "|+5x", "\x1b[0;35;40mx", "x", 5, 0},
    {"hexadecimal is a number", "|$Cx", "\x1b[1;31mx", "x", 12, 0},
    {"bar and one digit at the end", "ab|4", "ab\x1b[0;31;40m", "ab", 4, 0},
    {"bar at the end", "ab|", "ab|", "ab|", 7, 0},
    {"two bars: the second starts the code", "||12x", "|\x1b[1;31mx", "|x", 12, 0},
    {"cr in lower case is shown", "|crx", "|crx", "|crx", 7, 0},
    {"codes take effect in order", "a|12b|20c|04d", "a\x1b[1;31mb\x1b[41mc\x1b[0;31;41md", "abcd",
     4, 4},
};

TEST(PipeCodes, EdgeCases) {
  for (const PipeCase& c : kPipeCases) {
    SCOPED_TRACE(c.name);
    AnsiCallerDoor fresh;
    PipeWrite(c.text);
    EXPECT_EQ(c.sent, fresh.line.All());
    std::string shown = c.shown;
    EXPECT_EQ(shown, LocalScreen().RowText(1).substr(0, shown.size()));
    // The comparison above only looks at the start of the row; the cursor column shows that
    // nothing more was written after it.
    EXPECT_EQ(static_cast<int>(shown.size()) + 1, CursorX());
    EXPECT_EQ(c.foreground, door.curForeground);
    EXPECT_EQ(c.background, door.curBackground);
    // The background sits above the low four bits: 4 on 4 is 0x44.
    EXPECT_EQ((c.background << 4) | c.foreground, TextAttribute());
  }
}

TEST(PipeCodes, EachCharacterGetsTheColourBeforeIt) {
  AnsiCallerDoor fresh;
  PipeWrite("a|12b|20c|04d");
  // The code |20 sets background 20 - 16 = 4 and keeps foreground 12, hence 0x4C; |04 then changes
  // the foreground alone.
  const int attrs[] = {0x07, 0x0C, 0x4C, 0x44};
  for (int col = 1; col <= 4; ++col) EXPECT_EQ(attrs[col - 1], LocalScreen().Cell(col, 1).attr);
}

TEST(PipeCodes, CREndsTheLineWithoutCounting) {
  AnsiCallerDoor fresh;
  // A start other than 0 tells an untouched counter from one that was reset.
  door.linesSincePause = 3;
  PipeWrite("a|CRb");
  EXPECT_EQ("a\r\nb", fresh.line.All());
  EXPECT_EQ('a', LocalScreen().Cell(1, 1).ch);
  EXPECT_EQ('b', LocalScreen().Cell(1, 2).ch);
  EXPECT_EQ(3, door.linesSincePause);
}

TEST(PipeCodes, WithoutAnsiCodesAreOnlyRemoved) {
  AnsiCallerDoor fresh;
  // Codes are still recognised without ANSI, so they vanish from the text, but the colour fields
  // must keep their values.
  door.ansiEnabled = false;
  PipeWrite("|12H|20i|xy");
  EXPECT_EQ("Hi|xy", fresh.line.All());
  EXPECT_EQ("Hi|xy", LocalScreen().RowText(1).substr(0, 5));
  EXPECT_EQ(7, door.curForeground);
  EXPECT_EQ(0x07, TextAttribute());
}

TEST(PipeCodes, WriteLineAddsANewLine) {
  AnsiCallerDoor fresh;
  PipeWriteLine("|14Hi");
  EXPECT_EQ("\x1b[1;33mHi\r\n", fresh.line.All());
  EXPECT_EQ(1, CursorX());
  EXPECT_EQ(2, CursorY());
  EXPECT_EQ(2, door.linesSincePause);
}

struct FullTextCase {
  const char* name;
  std::string text;
  std::string sent;
};

// 255 bytes is the most a PString holds. With 253 letters and "|1", the scan steps from 253 to
// 256, past the end, and the last run must then write nothing.
TEST(PipeCodes, FullTextEndsCleanly) {
  const std::string a252(252, 'a'), a253(253, 'a'), a254(254, 'a');
  const FullTextCase cases[] = {
      {"ends in a bar", a254 + "|", a254 + "|"},
      {"ends in a code", a252 + "|12", a252 + "\x1b[1;31m"},
      {"ends in a bar and one digit", a253 + "|1", a253 + "\x1b[0;34;40m"},
      {"ends in CR", a252 + "|CR", a252 + "\r\n"},
  };
  for (const FullTextCase& c : cases) {
    SCOPED_TRACE(c.name);
    AnsiCallerDoor fresh;
    ASSERT_EQ(255u, PString(c.text).size());
    PipeWrite(PString(c.text));
    EXPECT_EQ(c.sent, fresh.line.All());
  }
}

struct LengthCase {
  const char* name;
  const char* text;
  int length;
};
// Two bars give 2 - 6 = -4, which is 252 in eight bits.
constexpr LengthCase kLengths[] = {
    {"empty", "", 0},
    {"two bars wrap around", "||", 252},
    {"a bar b", "a|b", 0},
    {"built-in pause prompt", "|09>> |15Paused Hit a Key |09<<", 22},
    {"a bar without a code still counts 3", "a|xyz", 2},
};

TEST(PipeCodes, VisibleLength) {
  for (const LengthCase& c : kLengths) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.length, VisibleLength(c.text));
  }
}

struct CenterCase {
  const char* name;
  std::string text;
  std::size_t spaces;
};

// The halving drops the remainder: 21 / 2 is 10, which leaves 30 spaces. At 80 the result is 0 and
// the text comes back unchanged.
TEST(PipeCodes, CenterText) {
  const CenterCase cases[] = {
      {"empty", "", 40},
      {"press enter", "|07Press |04<|12ENTER|04> |07To continue", 28},
      {"visible 22", std::string(22, 'x'), 29},
      {"visible 21", std::string(21, 'x'), 30},
      {"visible 79", std::string(79, 'x'), 1},
      {"visible 80", std::string(80, 'x'), 0},
      {"visible 200", std::string(200, 'x'), 0},
      {"two bars count as 252", "||", 0},
  };
  for (const CenterCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::string(c.spaces, ' ') + c.text, CenterText(PString(c.text)).str());
  }
}

TEST(PipeCodes, CenterTextIsCutAt255) {
  // 254 bytes with 60 bars: visible length 74, so 3 spaces; 257 bytes are cut.
  std::string text;
  for (int i = 0; i < 60; ++i) text += "|01";
  // The codes fill 180 bytes, so 74 letters follow.
  text += std::string(254 - text.size(), 'x');
  PString centered = CenterText(PString(text));
  EXPECT_EQ(255u, centered.size());
  EXPECT_EQ("   " + text.substr(0, 252), centered.str());
}

}  // namespace

TEST(PipeCodes, WithoutPipeCodesIsWhatTheScreenShows) {
  struct Case {
    const char* text;
    const char* plain;
  };
  // In "a | bar" the two bytes after the bar are a blank and a letter, which is no number, so the
  // bar stays.
  constexpr Case kCases[] = {
      {"|12You ran |11out|CRof time", "You ran out of time"},
      {"no codes", "no codes"},
      {"a | bar", "a | bar"},
      {"|99gone|00", "gone"},
      {"end|1", "end"},  // a code cut short at the end is still a code
      {"|", "|"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.plain, WithoutPipeCodes(c.text).str());
  }
}
