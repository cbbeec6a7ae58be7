// The terminal presenter: computes the bytes that bring the sysop's terminal
// from the frame it shows to the frame of the local screen model. Pure: it
// returns bytes and writes nothing; platform/terminal/local_terminal.cc sends them.
#pragma once

#include <string>

#include "platform/terminal/screen_model.h"

// What the presenter needs of the terminal, as bytes. Parameterised entries
// keep terminfo's %-notation and are expanded with TerminfoExpand.
struct TerminalCodes {
  std::string cursorAddress;    // cup: row, column, both 0-based
  std::string clearScreen;      // clear: erases the screen and homes the cursor
  std::string resetAttributes;  // sgr0
  std::string bold;             // only used when brightByBold
  std::string blink;            // empty: the blink bit is not shown
  std::string hideCursor;       // civis
  std::string showCursor;       // cnorm
  std::string bell;             // bel
  std::string clearToLineEnd;   // el
  std::string autoMarginsOff;   // rmam, may be empty
  std::string autoMarginsOn;    // smam, may be empty
  // Writing the bottom-right cell scrolls the screen (am without xenl).
  bool lastCellScrolls = false;
  // PC colours 0-15 as foreground, 0-7 as background. With brightByBold
  // (an eight-colour terminal) foreground 8-15 is `bold` plus colour 0-7.
  std::string foreground[16];
  std::string background[8];
  bool brightByBold = false;
};

// ECMA-48 codes (what nearly every terminal understands) for a terminal of
// `colours` colours: 16 or more gives the bright colours as SGR 90-97.
TerminalCodes Ecma48Codes(int colours);
// The ANSI colour number (0-15) of PC colour `pc` (0-15): PC orders the base
// colours black, blue, green, cyan, red, magenta, brown, grey.
int AnsiColourOf(int pc);

// What the terminal shows (or is to show): the cells, and the cursor in
// 1-based screen coordinates.
struct PresentedFrame {
  ScreenCell cells[ScreenModel::kRows][ScreenModel::kColumns];
  int cursorColumn = 1;
  int cursorRow = 1;
  bool cursorVisible = true;
};
PresentedFrame FrameOf(const ScreenModel& screen);

// The terminal's size in cells; the presenter draws the part of the 80x25
// screen that fits.
struct TerminalSize {
  int columns = ScreenModel::kColumns;
  int rows = ScreenModel::kRows;
};

// What a terminal of `size` shows of `frame`. With 25 rows or more, the
// frame itself. With fewer, the status bar (row 25) stays on the terminal's
// last row, and the rows above it show as much of rows 1-24 as fits: from
// row 1 down, or lower where that is needed to keep the cursor's row in view
// (the picture scrolls with the cursor, as the caller's terminal does).
PresentedFrame ViewOf(const PresentedFrame& frame, TerminalSize size);

// The bytes that change a terminal showing `last` into one showing `next`:
// only cells that differ are drawn. `last` nullptr means the terminal's
// contents are unknown: it is cleared and every cell drawn. Empty when
// nothing changes.
std::string FrameUpdate(const PresentedFrame* last, const PresentedFrame& next, TerminalSize size,
                        const TerminalCodes& codes);

// The bytes that leave a terminal showing `shown` (as ViewOf gives it) for
// the shell: colours reset, the cursor visible at column 1 of the row below
// the last row in use. When the terminal's last row is in use, it holds the
// status bar, which means nothing once the door has ended: that row is
// cleared and the cursor left on it, so nothing scrolls and the whole last
// screen above stays readable.
std::string FarewellUpdate(const PresentedFrame& shown, TerminalSize size,
                           const TerminalCodes& codes);
