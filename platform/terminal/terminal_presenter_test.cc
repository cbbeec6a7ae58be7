/*
 * Checks the presenter both by exact bytes and by effect. Where the bytes are short and their
 * economy matters, expected strings are spelled out from the codes of Ecma48Codes; where whole
 * screens are drawn, the bytes go to a libvterm terminal whose cells are compared with the model.
 * The usual path is to take a frame, change the model, take another frame and pass both to
 * FrameUpdate. The last tests cover the farewell bytes and the view on a short terminal.
 */
#include "platform/terminal/terminal_presenter.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <string>

#include "platform/terminal/cp437.h"

namespace {

// A terminal emulator (libvterm) that shows what the presenter's bytes do.
class Rendered {
 public:
  // vterm_new takes rows before columns, the reverse of the order used here.
  Rendered(int columns, int rows) : vt_(vterm_new(rows, columns)) {
    // Set before any input, because the presenter writes glyphs as UTF-8, which would otherwise be
    // read as single bytes.
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // The hard reset gives the emulator a defined, empty state; its cells must not be read before
    // that.
    vterm_screen_reset(screen_, 1);
  }
  // Frees the screen layer too, as it belongs to the VTerm, so screen_ needs no release of its
  // own.
  ~Rendered() { vterm_free(vt_); }
  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  VTermScreenCell Cell(int column, int row) const {
    VTermScreenCell cell;
    // Positions in libvterm are 0-based with the row first.
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  char32_t Glyph(int column, int row) const {
    uint32_t c = Cell(column, row).chars[0];
    // An erased cell has no character at all, while a drawn blank holds a space; both look the
    // same, so both compare as a space.
    return c == 0 ? U' ' : static_cast<char32_t>(c);
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

// The expected colour numbers are 0-15, so the -1 for a default or RGB colour can match none of
// them: a cell whose colour was left unset is caught.
int Index(const VTermColor& colour) {
  return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -1;
}

// Checks that `shown` shows `screen`, cell by cell, up to the given size.
void ExpectShows(const Rendered& shown, const ScreenModel& screen, int columns, int rows) {
  // ASSERT_EQ leaves this function at the first mismatch, so a wrong frame reports one cell rather
  // than up to 2000. It does not end the calling test.
  for (int row = 1; row <= rows; ++row)
    for (int column = 1; column <= columns; ++column) {
      SCOPED_TRACE(testing::Message() << "column " << column << ", row " << row);
      ScreenCell cell = screen.Cell(column, row);
      VTermScreenCell got = shown.Cell(column, row);
      ASSERT_EQ(Cp437Glyph(cell.ch), shown.Glyph(column, row));
      ASSERT_EQ(AnsiColourOf(cell.attr & 15), Index(got.fg));
      ASSERT_EQ(AnsiColourOf((cell.attr >> 4) & 7), Index(got.bg));
      ASSERT_EQ((cell.attr & 0x80) != 0, got.attrs.blink != 0);
    }
}

// Every byte in every attribute, then text that scrolls part of the screen.
void Fill(ScreenModel& screen) {
  // Byte and attribute both depend on i modulo 256: cell 300 holds byte 44 with attribute 2100 %
  // 256 = 52. As 7 is odd, each full run of 256 cells goes through all attribute values, and
  // neighbouring cells differ in attribute, which makes the pen change constantly.
  for (int i = 0; i < 2000; ++i)
    screen.PokeCell(i, static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i * 7 % 256));
}

TEST(TerminalPresenter, FullAndChangedFramesRenderTheModel) {
  const TerminalCodes codes = Ecma48Codes(16);
  ScreenModel screen;
  Fill(screen);
  Rendered terminal(80, 25);
  // Text already on the terminal, which a null last frame must erase before drawing.
  terminal.Feed("old contents that the first frame clears");
  PresentedFrame first = FrameOf(screen);
  terminal.Feed(FrameUpdate(nullptr, first, TerminalSize{}, codes));
  ExpectShows(terminal, screen, 80, 25);

  screen.SetWindow(1, 1, 80, 24);
  screen.SetTextAttribute(0x1E);
  screen.MoveCursor(70, 24);
  // From column 70, 11 letters reach the edge and the wrap on row 24 scrolls once; the line break
  // then scrolls again. Most rows of the second frame therefore differ from the first.
  screen.Write("scrolls the window\r\n\x01\x02 and more");
  // The bottom-right cell, drawn here on a terminal whose codes leave lastCellScrolls false.
  screen.PokeCell(1999, 0xDB, 0x5E);
  PresentedFrame second = FrameOf(screen);
  // The emulator still holds the first frame, so a changed cell that the update missed would show
  // its old contents.
  terminal.Feed(FrameUpdate(&first, second, TerminalSize{}, codes));
  ExpectShows(terminal, screen, 80, 25);
}

TEST(TerminalPresenter, ChangedCellsOnly) {
  const TerminalCodes codes = Ecma48Codes(16);
  struct Case {
    const char* name;
    void (*change)(ScreenModel&);
    std::string bytes;
  };
  // Whenever cells change, the bytes start by hiding the cursor and resetting the pen, and end by
  // addressing the cursor and showing it. PokeCell does not move the model's cursor, so the end is
  // (1, 1) in each case that draws.
  const std::string hide = "\x1b[?25l\x1b[0m", home = "\x1b[1;1H\x1b[?25h";
  const Case cases[] = {
      {"nothing", [](ScreenModel&) {}, ""},
      {"one cell: yellow on blue", [](ScreenModel& s) { s.PokeCell(4 * 80 + 9, 'X', 0x1E); },
       hide + "\x1b[5;10H\x1b[93m\x1b[44mX" + home},
      {"neighbours share one move and one colour",
       [](ScreenModel& s) {
         // Index 4 * 80 + 9 is column 10 of row 5. After X the Painter knows the cursor is at
         // column 11, so Y needs no address, and the equal attribute needs no colour code.
         s.PokeCell(4 * 80 + 9, 'X', 0x1E);
         s.PokeCell(4 * 80 + 10, 'Y', 0x1E);
       },
       hide + "\x1b[5;10H\x1b[93m\x1b[44mXY" + home},
      {"only the colour that changes is set",
       [](ScreenModel& s) {
         // 0x14 and 0x12 share background 1, so the second cell sends just the foreground code: PC
         // green is ANSI 2, hence 32.
         s.PokeCell(0, 'a', 0x14);  // red on blue
         s.PokeCell(1, 'b', 0x12);  // green on blue
       },
       hide + "\x1b[1;1H\x1b[31m\x1b[44ma\x1b[32mb" + home},
      {"after the right edge the next row is addressed",
       [](ScreenModel& s) {
         // Index 79 is column 80 of row 1 and index 80 is column 1 of row 2. The terminal's cursor
         // position after A is uncertain, so B gets its own address although it is the next cell.
         s.PokeCell(79, 'A', 7);
         s.PokeCell(80, 'B', 7);
       },
       hide + "\x1b[1;80H\x1b[37m\x1b[40mA\x1b[2;1HB" + home},
      {"control bytes as their glyphs",
       [](ScreenModel& s) {
         // Sent raw, a byte such as 0x1B would begin an escape sequence; each must arrive as its
         // printable code page 437 glyph, and 0x00 as a space.
         s.PokeCell(2, 0x01, 7);
         s.PokeCell(3, 0x7F, 7);
         s.PokeCell(4, 0x1B, 7);
         s.PokeCell(5, 0x00, 7);
       },
       hide + "\x1b[1;3H\x1b[37m\x1b[40m\u263A\u2302\u2190 " + home},
      {"blink, then reset for a steady cell",
       [](ScreenModel& s) {
         // Both cells are light red on black, but ending the blink takes a full reset, which loses
         // the colours, so they are sent a second time.
         s.PokeCell(0, 'b', 0x8C);
         s.PokeCell(1, 's', 0x0C);
       },
       hide + "\x1b[1;1H\x1b[5m\x1b[91m\x1b[40mb\x1b[0m\x1b[91m\x1b[40ms" + home},
      {"cursor moved", [](ScreenModel& s) { s.MoveCursor(7, 3); }, "\x1b[3;7H"},
      {"cursor hidden", [](ScreenModel& s) { s.SetCursorVisible(false); }, "\x1b[?25l"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenModel screen;
    PresentedFrame before = FrameOf(screen);
    c.change(screen);
    // The whole string is compared, so a superfluous code fails the case just as a missing one
    // does.
    EXPECT_EQ(c.bytes, FrameUpdate(&before, FrameOf(screen), TerminalSize{}, codes));
  }
}

TEST(TerminalPresenter, CursorShownAgain) {
  ScreenModel screen;
  screen.MoveCursor(4, 2);
  screen.SetCursorVisible(false);
  PresentedFrame hidden = FrameOf(screen);
  screen.SetCursorVisible(true);
  // The position equals that of the hidden frame, yet it is sent again before the cursor is shown.
  EXPECT_EQ("\x1b[2;4H\x1b[?25h",
            FrameUpdate(&hidden, FrameOf(screen), TerminalSize{}, Ecma48Codes(16)));
}

TEST(TerminalPresenter, PcColoursAsTerminalColours) {
  struct Case {
    std::uint8_t attr;
    const char* sixteen;  // on a terminal of 16 or more colours
    const char* eight;    // on an 8-colour terminal: bright is bold
  };
  // Light blue is PC 9, ANSI 12: 94 on sixteen colours, bold and 34 on eight. Backgrounds are the
  // same in both columns, since the attribute has just three background bits.
  const Case cases[] = {
      {0x01, "\x1b[34m\x1b[40m", "\x1b[34m\x1b[40m"},         // blue
      {0x06, "\x1b[33m\x1b[40m", "\x1b[33m\x1b[40m"},         // brown
      {0x09, "\x1b[94m\x1b[40m", "\x1b[1m\x1b[34m\x1b[40m"},  // light blue
      {0x0E, "\x1b[93m\x1b[40m", "\x1b[1m\x1b[33m\x1b[40m"},  // yellow
      {0x0F, "\x1b[97m\x1b[40m", "\x1b[1m\x1b[37m\x1b[40m"},  // white
      {0x08, "\x1b[90m\x1b[40m", "\x1b[1m\x1b[30m\x1b[40m"},  // dark grey
      {0x30, "\x1b[30m\x1b[46m", "\x1b[30m\x1b[46m"},         // black on cyan
      {0x60, "\x1b[30m\x1b[43m", "\x1b[30m\x1b[43m"},         // black on brown
      {0x47, "\x1b[37m\x1b[41m", "\x1b[37m\x1b[41m"},         // grey on red
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attribute " << int{c.attr});
    ScreenModel screen;
    PresentedFrame before = FrameOf(screen);
    screen.PokeCell(0, 'c', c.attr);
    // The same two frames serve both terminals, as a frame holds PC attributes and the colour
    // codes are chosen only in FrameUpdate.
    for (int colours : {16, 8}) {
      std::string want = std::string("\x1b[?25l\x1b[0m\x1b[1;1H") +
                         (colours == 16 ? c.sixteen : c.eight) + "c\x1b[1;1H\x1b[?25h";
      EXPECT_EQ(want, FrameUpdate(&before, FrameOf(screen), TerminalSize{}, Ecma48Codes(colours)));
    }
  }
}

TEST(TerminalPresenter, BoldIsResetForABaseColour) {
  ScreenModel screen;
  PresentedFrame before = FrameOf(screen);
  // Yellow and brown have the same colour code, 33, on eight colours and differ by bold alone.
  // Without the reset between them the brown letter would stay bright.
  screen.PokeCell(0, 'y', 0x0E);
  screen.PokeCell(1, 'b', 0x06);
  EXPECT_EQ(
      "\x1b[?25l\x1b[0m\x1b[1;1H\x1b[1m\x1b[33m\x1b[40my\x1b[0m\x1b[33m\x1b[40mb\x1b[1;1H\x1b[?25h",
      FrameUpdate(&before, FrameOf(screen), TerminalSize{}, Ecma48Codes(8)));
}

// A terminal smaller than the screen shows the part that fits; nothing wraps
// or scrolls, and changes outside it send nothing.
TEST(TerminalPresenter, SmallTerminalShowsWhatFits) {
  const TerminalCodes codes = Ecma48Codes(16);
  const TerminalSize small{40, 10};
  ScreenModel screen;
  Fill(screen);
  screen.MoveCursor(5, 5);
  Rendered terminal(40, 10);
  PresentedFrame first = FrameOf(screen);
  // The rows are 40 wide here, so the Painter must address each new row after column 40 rather
  // than after column 80.
  terminal.Feed(FrameUpdate(nullptr, first, small, codes));
  ExpectShows(terminal, screen, 40, 10);

  screen.PokeCell(4 * 80 + 50, 'x', 7);  // column 51
  screen.PokeCell(11 * 80, 'x', 7);      // row 12
  // Both changed cells lie beyond 40 columns or 10 rows, so the frames differ but no byte is sent,
  // not even to hide the cursor.
  EXPECT_EQ("", FrameUpdate(&first, FrameOf(screen), small, codes));
  screen.MoveCursor(41, 5);  // the cursor off the terminal is hidden
  EXPECT_EQ("\x1b[?25l", FrameUpdate(&first, FrameOf(screen), small, codes));
}

TEST(TerminalPresenter, BottomRightCellOnATerminalThatWouldScroll) {
  TerminalCodes codes = Ecma48Codes(16);
  codes.lastCellScrolls = true;
  ScreenModel screen;
  PresentedFrame before = FrameOf(screen);
  screen.PokeCell(1999, 'Z', 7);
  // A hidden cursor keeps the closing move and show codes out of the expected strings.
  screen.SetCursorVisible(false);
  std::string draw = "\x1b[?25l\x1b[0m\x1b[25;80H\x1b[37m\x1b[40m";
  codes.autoMarginsOff = "\x1b[?7l";
  codes.autoMarginsOn = "\x1b[?7h";
  // Wrapping is off just around the one character: it goes off after the move and the colours, and
  // on again at once.
  EXPECT_EQ(draw + "\x1b[?7lZ\x1b[?7h",
            FrameUpdate(&before, FrameOf(screen), TerminalSize{}, codes));
  // Without a way to stop the scroll, the cell is left out.
  codes.autoMarginsOff.clear();
  // The cell still counts as changed, so the cursor is hidden and the pen reset, but nothing is
  // addressed or drawn.
  EXPECT_EQ("\x1b[?25l\x1b[0m", FrameUpdate(&before, FrameOf(screen), TerminalSize{}, codes));
  // On a taller terminal it is an ordinary cell.
  EXPECT_EQ(draw + "Z", FrameUpdate(&before, FrameOf(screen), TerminalSize{80, 30}, codes));
}

TEST(TerminalPresenter, FarewellLeavesTheCursorBelowTheLastRowInUse) {
  struct Case {
    const char* name;
    void (*draw)(ScreenModel&);
    TerminalSize size;
    std::string moves;
  };
  // The addresses are 1-based: text on row 9 puts the cursor on row 10. Row 25 on a 30-row
  // terminal leaves room below, hence row 26, but a used last row is cleared instead. Row 12 on a
  // 10-row terminal is outside the scan, so the screen counts as empty and the cursor goes to row
  // 1.
  const Case cases[] = {
      {"nothing drawn", [](ScreenModel&) {}, {80, 25}, "\x1b[1;1H"},
      {"text on row 9",
       [](ScreenModel& s) { s.PokeCell(8 * 80 + 70, 'x', 7); },
       {80, 25},
       "\x1b[10;1H"},
      {"a coloured blank counts",
       [](ScreenModel& s) { s.PokeCell(11 * 80, ' ', 0x10); },
       {80, 25},
       "\x1b[13;1H"},
      {"a black blank does not",
       [](ScreenModel& s) { s.PokeCell(11 * 80, 0xFF, 0x0F); },
       {80, 25},
       "\x1b[1;1H"},
      // The status bar's row is cleared rather than scrolled: the top row
      // stays on the screen.
      {"last row: cleared, nothing scrolls",
       [](ScreenModel& s) { s.PokeCell(1999, 'x', 7); },
       {80, 25},
       "\x1b[25;1H\x1b[K"},
      {"last row of a taller terminal",
       [](ScreenModel& s) { s.PokeCell(1999, 'x', 7); },
       {80, 30},
       "\x1b[26;1H"},
      {"last row of a shorter terminal",
       [](ScreenModel& s) { s.PokeCell(9 * 80, 'x', 7); },
       {80, 10},
       "\x1b[10;1H\x1b[K"},
      {"rows the terminal cannot show do not count",
       [](ScreenModel& s) { s.PokeCell(11 * 80, 'x', 7); },
       {80, 10},
       "\x1b[1;1H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenModel screen;
    c.draw(screen);
    // The attribute reset comes first and the show code last, whichever branch supplies the bytes
    // between them.
    EXPECT_EQ("\x1b[0m" + c.moves + "\x1b[?25h",
              FarewellUpdate(FrameOf(screen), c.size, Ecma48Codes(16)));
  }
}

// On a terminal of fewer than 25 rows the status bar keeps the last row; the
// rows above show rows 1-24 from the top, lower only as far as the cursor's
// row needs.
TEST(TerminalPresenter, ViewOfAShortTerminalKeepsTheStatusBar) {
  struct Case {
    const char* name;
    int rows;
    int cursorRow;      // in the model
    int firstRowShown;  // the model row on the terminal's row 1
    int cursorRowOnTerminal;
  };
  // With 10 rows, 9 remain above the status bar. A cursor on row 12 needs an offset of 3, so row 4
  // comes first and the cursor lands on row 9. On the status bar it needs no offset and lands on
  // row 10.
  const Case cases[] = {
      {"80x24, cursor high", 24, 5, 1, 5},
      {"80x24, cursor on row 23", 24, 23, 1, 23},
      {"80x24, cursor on row 24", 24, 24, 2, 23},
      {"10 rows, cursor on row 12", 10, 12, 4, 9},
      {"10 rows, cursor on the status bar", 10, 25, 1, 10},
      {"one row: only the status bar", 1, 25, 25, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenModel screen;
    // Column 1 of each row gets its own letter, 'A' for row 1 to 'Y' for row 25, so a single cell
    // tells which model row a view row came from.
    for (int row = 1; row <= 25; ++row)
      screen.PokeCell((row - 1) * 80, static_cast<std::uint8_t>('A' + row - 1), 7);
    screen.SetWindow(1, 1, 80, 25);
    screen.MoveCursor(3, c.cursorRow);
    TerminalSize size{80, c.rows};
    PresentedFrame view = ViewOf(FrameOf(screen), size);
    // With one row this is the same cell as the one checked next, and both expect 'Y'.
    EXPECT_EQ('A' + c.firstRowShown - 1, view.cells[0][0].ch);
    EXPECT_EQ('Y', view.cells[c.rows - 1][0].ch);  // row 25
    EXPECT_EQ(c.cursorRowOnTerminal, view.cursorRow);
    EXPECT_EQ(3, view.cursorColumn);
  }
  ScreenModel screen;
  screen.PokeCell(0, 'Q', 7);
  PresentedFrame frame = FrameOf(screen);
  // From 25 rows on, the view is the frame itself, even when the terminal has rows to spare.
  EXPECT_EQ('Q', ViewOf(frame, TerminalSize{80, 25}).cells[0][0].ch);
  EXPECT_EQ('Q', ViewOf(frame, TerminalSize{80, 40}).cells[0][0].ch);
}

}  // namespace
