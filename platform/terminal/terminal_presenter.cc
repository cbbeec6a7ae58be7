/*
 * Turns the difference between two screen frames into the bytes that update a terminal. FrameOf
 * copies the model, ViewOf fits that copy to a short terminal, and FrameUpdate compares the result
 * with the frame shown before, drawing changed cells through a Painter. The Painter remembers the
 * terminal's cursor and pen so that moves and colour codes already in effect are not sent again;
 * it appends to the same string as FrameUpdate, so the order of calls is the order of bytes.
 * FarewellUpdate builds the final bytes for the shell.
 */
#include "platform/terminal/terminal_presenter.h"

#include <algorithm>

#include "platform/terminal/cp437.h"
#include "platform/terminal/terminfo.h"

namespace {

// Indexed by PC base colour, giving the ANSI one. The two orders swap the red and blue bits: PC 1
// (blue) is ANSI 4, PC 4 (red) is ANSI 1.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The pen the terminal draws with; -1 colours mean unknown.
struct Pen {
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool blink = false;
};

class Painter {
 public:
  Painter(const TerminalCodes& codes, TerminalSize size, std::string& out)
      : codes_(codes), size_(size), out_(out) {}

  // The reset code also returns the colours to the terminal's defaults, so the pen goes back to
  // unknown and the next SetPen sends both colours again.
  void ResetPen() {
    out_ += codes_.resetAttributes;
    pen_ = Pen{};
  }

  void MoveTo(int column, int row) {
    if (column == column_ && row == row_) return;
    // The address string takes 0-based parameters, row first, while columns and rows here are
    // 1-based.
    out_ += TerminfoExpand(codes_.cursorAddress, row - 1, column - 1);
    column_ = column;
    row_ = row;
  }

  // Zero matches no 1-based position, so the next MoveTo is certain to send an address.
  void ForgetCursor() { column_ = row_ = 0; }
  // After a screen clear the cursor is at the top left.
  void Homed() { column_ = row_ = 1; }

  void Draw(int column, int row, ScreenCell cell) {
    // Measured against the terminal, not the 80x25 screen: on an 80x30 terminal cell (80, 25) is
    // an ordinary one.
    bool lastCell = column == size_.columns && row == size_.rows;
    // With no way to switch wrapping off, drawing here would scroll the picture, so the cell is
    // skipped before a move or pen change is sent.
    if (lastCell && codes_.lastCellScrolls && codes_.autoMarginsOff.empty()) return;
    MoveTo(column, row);
    SetPen(cell.attr);
    if (lastCell && codes_.lastCellScrolls) out_ += codes_.autoMarginsOff;
    AppendCp437Utf8(cell.ch, out_);
    if (lastCell && codes_.lastCellScrolls) out_ += codes_.autoMarginsOn;
    // At the terminal's right edge the cursor waits to wrap; where it is then
    // differs between terminals, so the next cell is addressed afresh.
    if (column >= size_.columns)
      ForgetCursor();
    else
      ++column_;
  }

 private:
  void SetPen(std::uint8_t attr) {
    Pen want;
    want.foreground = attr & 15;
    want.background = (attr >> 4) & 7;
    // On such a terminal colours 8-15 have the same colour code as 0-7, and bold alone tells them
    // apart.
    want.bold = codes_.brightByBold && want.foreground >= 8;
    // Without a blink code the wish stays false, so the attribute's blink bit causes no needless
    // reset either.
    want.blink = (attr & 0x80) != 0 && !codes_.blink.empty();
    // Bold and blink are only switched off by resetting everything.
    if ((pen_.bold && !want.bold) || (pen_.blink && !want.blink)) ResetPen();
    // Must follow the reset test: after a reset pen_ has bold and blink off and colours -1, so
    // whatever the cell needs is sent anew.
    if (want.bold && !pen_.bold) out_ += codes_.bold;
    if (want.blink && !pen_.blink) out_ += codes_.blink;
    if (want.foreground != pen_.foreground) out_ += codes_.foreground[want.foreground];
    if (want.background != pen_.background) out_ += codes_.background[want.background];
    pen_ = want;
  }

  const TerminalCodes& codes_;
  TerminalSize size_;
  std::string& out_;
  Pen pen_;
  int column_ = 0, row_ = 0;  // where the terminal's cursor is; 0: unknown
};

bool CursorShown(const PresentedFrame& frame, TerminalSize size) {
  return frame.cursorVisible && frame.cursorColumn <= size.columns && frame.cursorRow <= size.rows;
}

}  // namespace

int AnsiColourOf(int pc) {
  return kAnsiOfPc[pc & 7] + (pc & 8);
}

TerminalCodes Ecma48Codes(int colours) {
  TerminalCodes codes;
  // %i makes both parameters 1-based before they are printed.
  codes.cursorAddress = "\x1b[%i%p1%d;%p2%dH";  // CUP: ESC [ row ; column H, 1-based
  codes.clearScreen = "\x1b[H\x1b[2J";
  codes.resetAttributes = "\x1b[0m";
  codes.bold = "\x1b[1m";
  codes.blink = "\x1b[5m";
  codes.hideCursor = "\x1b[?25l";
  codes.showCursor = "\x1b[?25h";
  codes.bell = "\a";
  codes.clearToLineEnd = "\x1b[K";
  codes.brightByBold = colours < 16;
  for (int pc = 0; pc < 16; ++pc) {
    int ansi = AnsiColourOf(pc);
    // PC 9 maps to ANSI 4 + 8 = 12: with 16 colours that is 90 + 12 - 8 = 94, with 8 colours it is
    // 34 and SetPen adds bold.
    int sgr = ansi < 8 ? 30 + ansi : (codes.brightByBold ? 30 + ansi - 8 : 90 + ansi - 8);
    codes.foreground[pc] = "\x1b[" + std::to_string(sgr) + "m";
  }
  for (int pc = 0; pc < 8; ++pc)
    codes.background[pc] = "\x1b[" + std::to_string(40 + AnsiColourOf(pc)) + "m";
  return codes;
}

PresentedFrame FrameOf(const ScreenModel& screen) {
  PresentedFrame frame;
  for (int row = 1; row <= ScreenModel::kRows; ++row)
    for (int column = 1; column <= ScreenModel::kColumns; ++column)
      frame.cells[row - 1][column - 1] = screen.Cell(column, row);
  frame.cursorColumn = screen.ScreenX();
  frame.cursorRow = screen.ScreenY();
  frame.cursorVisible = screen.CursorVisible();
  return frame;
}

PresentedFrame ViewOf(const PresentedFrame& frame, TerminalSize size) {
  constexpr int kStatusRow = ScreenModel::kRows;
  if (size.rows >= kStatusRow || size.rows < 1) return frame;
  // On a 10-row terminal this is 9. With the cursor on row 12 the offset is 3, so the view starts
  // at row 4 and the cursor appears on row 9. A cursor on the status row causes no offset.
  const int above = size.rows - 1;  // rows left for rows 1-24
  int offset = 0;                   // rows 1..offset are out of view
  if (frame.cursorRow < kStatusRow && frame.cursorRow > above) offset = frame.cursorRow - above;
  PresentedFrame view;
  for (int row = 1; row <= above; ++row)
    for (int column = 1; column <= ScreenModel::kColumns; ++column)
      view.cells[row - 1][column - 1] = frame.cells[offset + row - 1][column - 1];
  // View rows below size.rows keep the default blank cells; FrameUpdate clips to the terminal and
  // does not draw them.
  for (int column = 1; column <= ScreenModel::kColumns; ++column)
    view.cells[size.rows - 1][column - 1] = frame.cells[kStatusRow - 1][column - 1];
  view.cursorColumn = frame.cursorColumn;
  view.cursorRow = frame.cursorRow == kStatusRow ? size.rows : frame.cursorRow - offset;
  view.cursorVisible = frame.cursorVisible;
  return view;
}

std::string FrameUpdate(const PresentedFrame* last, const PresentedFrame& next, TerminalSize size,
                        const TerminalCodes& codes) {
  const int columns = std::min(size.columns, ScreenModel::kColumns);
  const int rows = std::min(size.rows, ScreenModel::kRows);
  // The null test comes first so that an unknown terminal counts every cell as changed and last is
  // not dereferenced.
  auto changed = [&](int column, int row) {
    return !last || !(last->cells[row - 1][column - 1] == next.cells[row - 1][column - 1]);
  };
  // A separate pass, because hiding the cursor and resetting the pen must precede the first cell,
  // and neither may be sent when only the cursor moves.
  bool cellsChange = false;
  for (int row = 1; row <= rows && !cellsChange; ++row)
    for (int column = 1; column <= columns && !cellsChange; ++column)
      cellsChange = changed(column, row);

  std::string out;
  Painter painter(codes, size, out);
  if (cellsChange) {
    // The cursor is hidden while cells are drawn, so it does not run across
    // the screen.
    out += codes.hideCursor;
    // Comes before the clear, since many terminals erase with the current background colour.
    painter.ResetPen();
    if (!last) {
      out += codes.clearScreen;
      painter.Homed();
    }
    for (int row = 1; row <= rows; ++row)
      for (int column = 1; column <= columns; ++column)
        if (changed(column, row)) painter.Draw(column, row, next.cells[row - 1][column - 1]);
  }

  // Drawing cells has just hidden the cursor, so it counts as not shown whatever the last frame
  // said.
  bool wasShown = !cellsChange && (!last || CursorShown(*last, size));
  if (CursorShown(next, size)) {
    bool moved =
        !last || last->cursorColumn != next.cursorColumn || last->cursorRow != next.cursorRow;
    if (cellsChange || moved || !wasShown) {
      // Forces an address even if the Painter believes the cursor is already there.
      painter.ForgetCursor();
      painter.MoveTo(next.cursorColumn, next.cursorRow);
    }
    if (!wasShown) out += codes.showCursor;
  } else if (wasShown) {
    out += codes.hideCursor;
  }
  return out;
}

std::string FarewellUpdate(const PresentedFrame& shown, TerminalSize size,
                           const TerminalCodes& codes) {
  const int columns = std::min(size.columns, ScreenModel::kColumns);
  const int rows = std::min(size.rows, ScreenModel::kRows);
  int lastUsed = 0;
  for (int row = 1; row <= rows; ++row)
    for (int column = 1; column <= columns; ++column) {
      ScreenCell cell = shown.cells[row - 1][column - 1];
      // 0 and 0xFF count as blank like a space. The foreground and blink bits do not matter for a
      // blank, but a background other than black makes its row count as used.
      bool blank = cell.ch == ' ' || cell.ch == 0 || cell.ch == 0xFF;
      if (!blank || (cell.attr & 0x70) != 0) lastUsed = row;
    }
  std::string out = codes.resetAttributes;
  if (lastUsed < size.rows) {
    // lastUsed is 1-based and the parameter 0-based, so passing it unchanged names the row below:
    // text on row 9 gives parameter 9, the tenth row. With nothing in use it is 0, the top row.
    out += TerminfoExpand(codes.cursorAddress, lastUsed, 0);
  } else {
    // A new line here would scroll the top row away.
    out += TerminfoExpand(codes.cursorAddress, size.rows - 1, 0);
    // Attributes were reset above, so the row is erased in the terminal's own colours.
    out += codes.clearToLineEnd;
  }
  out += codes.showCursor;
  return out;
}
