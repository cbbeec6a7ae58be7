/*
 * Drives the 80x25 screen model through its public calls and checks the cursor, cells, rows,
 * window and attribute it reports afterwards. The table tests build a fresh ScreenModel for each
 * entry, so no state leaks from one case to the next. CursorX and CursorY count from the window's
 * top left, while Cell, RowText, ScreenX and ScreenY count from the screen's, so the expected
 * values switch between the two systems. Order matters within a case: SetWindow also homes the
 * cursor, so it comes before MoveCursor and Write.
 */
#include "platform/terminal/screen_model.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// RowText returns a view, which owns no characters; the copy stays intact through later calls and
// compares directly with the concatenated strings below.
std::string Row(const ScreenModel& screen, int row) {
  return std::string(screen.RowText(row));
}

std::string Spaces(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

TEST(ScreenModel, WritingWrapsAtTheWindowsRightEdge) {
  struct Case {
    const char* name;
    int left, top, right, bottom;
    int length;             // letters written from the window's top left
    int endColumn, endRow;  // window-relative cursor afterwards
  };
  // A window from column 10 to 20 is 11 wide, so 14 letters put 11 on its first row and 3 on the
  // second, leaving the cursor at (4, 2). The exact-fit cases show that the wrap happens with the
  // letter that fills the edge, not with the one after it.
  const Case cases[] = {
      {"whole screen, one short of the edge", 1, 1, 80, 25, 79, 80, 1},
      {"whole screen, exactly to the edge", 1, 1, 80, 25, 80, 1, 2},
      {"whole screen, one past the edge", 1, 1, 80, 25, 81, 2, 2},
      {"narrow window, exactly to its edge", 10, 5, 20, 8, 11, 1, 2},
      {"narrow window, past its edge", 10, 5, 20, 8, 14, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenModel screen;
    screen.SetWindow(c.left, c.top, c.right, c.bottom);
    screen.Write(std::string(static_cast<std::size_t>(c.length), 'x'));
    EXPECT_EQ(c.endColumn, screen.CursorX());
    EXPECT_EQ(c.endRow, screen.CursorY());
    int width = c.right - c.left + 1;
    int onFirst = c.length < width ? c.length : width;
    // The padding counts screen columns: with left 10 and 11 letters it is 9 spaces, the letters,
    // then 80 - 9 - 11 = 60 spaces, so a letter spilling outside the window fails the comparison.
    EXPECT_EQ(Spaces(c.left - 1) + std::string(static_cast<std::size_t>(onFirst), 'x') +
                  Spaces(80 - (c.left - 1) - onFirst),
              Row(screen, c.top));
    // Zero when the text fits on the first row, and the next row must then be entirely blank. The
    // lengths in the table stay below two window widths, so two rows hold all the text.
    int onSecond = c.length - onFirst;
    EXPECT_EQ(Spaces(c.left - 1) + std::string(static_cast<std::size_t>(onSecond), 'x') +
                  Spaces(80 - (c.left - 1) - onSecond),
              Row(screen, c.top + 1));
  }
}

TEST(ScreenModel, ScrollingStaysInsideTheWindow) {
  ScreenModel screen;
  // Index 24 * 80 is column 1 of row 25, just below the window set next; it must survive each
  // scroll that follows.
  screen.PokeCell(24 * 80, 'S', 0x5E);  // status bar cell on row 25
  screen.SetWindow(1, 1, 80, 24);
  for (int i = 1; i <= 24; ++i) {
    screen.Write(std::string(1, static_cast<char>('a' + i - 1)));
    // The last row gets no line break, because that would already scroll. Rows 1-24 then hold 'a'
    // to 'x', one letter each.
    if (i < 24) screen.Write("\r\n");
  }
  EXPECT_EQ('a', screen.Cell(1, 1).ch);
  screen.Write("\r\n");  // line feed on the window's last row scrolls it
  EXPECT_EQ('b', screen.Cell(1, 1).ch);
  // 'x' was on row 24 and has moved up by one, leaving row 24 blank.
  EXPECT_EQ('x', screen.Cell(1, 23).ch);
  EXPECT_EQ(Spaces(80), Row(screen, 24));
  EXPECT_EQ(24, screen.CursorY());
  EXPECT_EQ('S', screen.Cell(1, 25).ch);
  EXPECT_EQ(0x5E, screen.Cell(1, 25).attr);

  // A character in the window's bottom-right cell scrolls at once.
  screen.MoveCursor(80, 24);
  // The letter lands in (80, 24), the cursor wraps past the last row, and the scroll carries the
  // letter to row 23.
  screen.Write("z");
  EXPECT_EQ('z', screen.Cell(80, 23).ch);
  EXPECT_EQ(1, screen.CursorX());
  EXPECT_EQ(24, screen.CursorY());
  EXPECT_EQ('S', screen.Cell(1, 25).ch);
}

TEST(ScreenModel, ScrollingANarrowWindowLeavesTheRestAlone) {
  ScreenModel screen;
  // Fills rows 1-3 completely, so a cell changed outside the window shows up as a missing '#'.
  screen.Write(std::string(80 * 3, '#'));
  screen.SetWindow(11, 2, 20, 3);
  // The window has two rows, so the second line feed scrolls "one" away and moves "two" to row 2.
  screen.Write("one\r\ntwo\r\nthree");
  // Writing replaces just the cells it touches: the '#' after "two" were in the window before and
  // scrolled up with it. Row 3 was blanked by the scroll, so "three" is followed by 5 spaces up to
  // the window's edge.
  EXPECT_EQ(std::string(10, '#') + "two" + std::string(67, '#'), Row(screen, 2));
  EXPECT_EQ(std::string(10, '#') + "three" + Spaces(5) + std::string(60, '#'), Row(screen, 3));
  EXPECT_EQ(std::string(80, '#'), Row(screen, 1));
}

TEST(ScreenModel, ControlBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    int column, row;  // window-relative cursor afterwards
    int bells;
  };
  // In the third case x moves the cursor to column 2, the first backspace returns it to column 1,
  // and the second has no effect instead of going back to row 1.
  const Case cases[] = {
      {"backspace moves left", "abc\b", 3, 1, 0},
      {"backspace stops at the left edge", "\b\b", 1, 1, 0},
      {"backspace does not go back a row", "\r\nx\b\b", 1, 2, 0},
      {"carriage return to column 1", "abc\r", 1, 1, 0},
      {"line feed keeps the column", "abc\n", 4, 2, 0},
      {"bell rings, prints nothing, stays", "ab\a\a", 3, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenModel screen;
    screen.SetWindow(5, 5, 30, 10);
    EXPECT_EQ(c.bells, screen.Write(c.bytes));
    EXPECT_EQ(c.column, screen.CursorX());
    EXPECT_EQ(c.row, screen.CursorY());
  }
  ScreenModel screen;
  screen.Write("ab\a");
  // Column 3 is where the next character would go; it is still blank, so byte 7 was not stored as
  // a glyph.
  EXPECT_EQ(' ', screen.Cell(3, 1).ch);
}

TEST(ScreenModel, SetWindowIgnoresInvalidRectangles) {
  struct Case {
    const char* name;
    int left, top, right, bottom;
    bool valid;
  };
  const Case cases[] = {
      {"whole screen", 1, 1, 80, 25, true},
      {"one cell", 80, 25, 80, 25, true},
      {"left above right", 11, 1, 10, 25, false},
      {"top above bottom", 1, 6, 80, 5, false},
      {"left 0", 0, 1, 80, 25, false},
      {"top 0", 1, 0, 80, 25, false},
      {"right 81", 1, 1, 81, 25, false},
      {"bottom 26", 1, 1, 80, 26, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenModel screen;
    // A window and cursor unlike the defaults, so that an ignored rectangle can be told from one
    // that resets the model.
    screen.SetWindow(3, 3, 40, 20);
    screen.MoveCursor(5, 6);
    screen.SetWindow(c.left, c.top, c.right, c.bottom);
    if (c.valid) {
      EXPECT_EQ(c.left, screen.WindowLeft());
      EXPECT_EQ(c.bottom, screen.WindowBottom());
      EXPECT_EQ(c.left, screen.ScreenX());
      EXPECT_EQ(c.top, screen.ScreenY());
    } else {
      EXPECT_EQ(3, screen.WindowLeft());
      EXPECT_EQ(3, screen.WindowTop());
      EXPECT_EQ(40, screen.WindowRight());
      EXPECT_EQ(20, screen.WindowBottom());
      EXPECT_EQ(5, screen.CursorX());
      EXPECT_EQ(6, screen.CursorY());
    }
  }
}

TEST(ScreenModel, MoveCursorOutsideTheWindowIsIgnored) {
  struct Case {
    int column, row;
    bool moves;
  };
  // Window 10-20 x 5-8: 11 columns, 4 rows.
  const Case cases[] = {{1, 1, true},  {11, 4, true},  {0, 1, false},
                        {1, 0, false}, {12, 1, false}, {1, 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.column << "," << c.row);
    ScreenModel screen;
    screen.SetWindow(10, 5, 20, 8);
    screen.MoveCursor(2, 2);
    screen.MoveCursor(c.column, c.row);
    EXPECT_EQ(c.moves ? c.column : 2, screen.CursorX());
    EXPECT_EQ(c.moves ? c.row : 2, screen.CursorY());
  }
  ScreenModel screen;
  screen.SetWindow(10, 5, 20, 8);
  screen.MoveCursor(3, 2);
  // Window column 3 with left edge 10 is screen column 10 + 3 - 1 = 12; row 2 with top 5 is 6.
  EXPECT_EQ(12, screen.ScreenX());
  EXPECT_EQ(6, screen.ScreenY());
}

TEST(ScreenModel, TextColourAndBackground) {
  struct Case {
    const char* name;
    std::uint8_t before;
    bool background;  // SetTextBackground instead of SetTextColor
    std::uint8_t value;
    std::uint8_t after;
  };
  // For colour 20 on 0x10, 20 and 15 gives 4 and the excess sets 0x80, so the result is 0x94. For
  // background 12, 12 and 7 gives 4, hence 0x47.
  const Case cases[] = {
      {"foreground keeps the background", 0x47, false, 14, 0x4E},
      {"foreground clears blink", 0xC7, false, 3, 0x43},
      {"above 15 sets blink", 0x10, false, 20, 0x94},
      {"31 is white blinking", 0x00, false, 31, 0x8F},
      {"16 is black blinking", 0x27, false, 16, 0xA0},
      {"background keeps foreground and blink", 0x8E, true, 5, 0xDE},
      {"background takes the low three bits", 0x07, true, 12, 0x47},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenModel screen;
    screen.SetTextAttribute(c.before);
    if (c.background)
      screen.SetTextBackground(c.value);
    else
      screen.SetTextColor(c.value);
    EXPECT_EQ(c.after, screen.TextAttribute());
  }
}

TEST(ScreenModel, ClearingUsesTheAttributeAndTheWindow) {
  ScreenModel screen;
  // One character short of the full screen: the 2000th would wrap at the bottom right and scroll a
  // blank row in.
  screen.Write(std::string(80 * 25 - 1, '#'));
  screen.SetWindow(5, 2, 10, 3);
  screen.SetTextAttribute(0x1F);
  screen.MoveCursor(3, 2);
  screen.ClearToLineEnd();
  // Window position (3, 2) is screen position (7, 3), so columns 7-10 are cleared: 4 cells.
  EXPECT_EQ(std::string(6, '#') + Spaces(4) + std::string(70, '#'), Row(screen, 3));
  EXPECT_EQ(0x1F, screen.Cell(7, 3).attr);
  EXPECT_EQ(3, screen.CursorX());

  screen.ClearWindow();
  EXPECT_EQ(std::string(4, '#') + Spaces(6) + std::string(70, '#'), Row(screen, 2));
  EXPECT_EQ(0x1F, screen.Cell(5, 2).attr);
  EXPECT_EQ(7, screen.Cell(4, 2).attr);
  EXPECT_EQ(1, screen.CursorX());
  EXPECT_EQ(1, screen.CursorY());
}

TEST(ScreenModel, PokeCellWritesByIndexWithoutTheCursor) {
  struct Case {
    int index;
    int column, row;  // 0: ignored
  };
  const Case cases[] = {{0, 1, 1},      {79, 80, 1},  {80, 1, 2},
                        {1999, 80, 25}, {2000, 0, 0}, {-1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    ScreenModel screen;
    // Row 25 is outside this window, yet index 1999 must still reach it, since indexes address the
    // whole screen.
    screen.SetWindow(1, 1, 80, 24);
    screen.MoveCursor(4, 4);
    std::uint64_t generation = screen.Generation();
    screen.PokeCell(c.index, 'P', 0x5E);
    EXPECT_EQ(4, screen.CursorX());
    EXPECT_EQ(4, screen.CursorY());
    if (c.column == 0) {
      EXPECT_EQ(generation, screen.Generation());
      // Cell must not be called with the 0,0 marker: it subtracts 1 and would read before the
      // array.
      continue;
    }
    EXPECT_EQ('P', screen.Cell(c.column, c.row).ch);
    EXPECT_EQ(0x5E, screen.Cell(c.column, c.row).attr);
    EXPECT_NE(generation, screen.Generation());
  }
}

}  // namespace
