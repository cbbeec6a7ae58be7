// The local screen: 80x25 cells of a code page 437 byte and an attribute byte
// (background in bits 4-6, foreground in bits 0-3, blink in bit 7), with the
// current window, the cursor and TextAttribute. This model is the truth of the
// local screen; the terminal presenter only mirrors it.
#pragma once

#include <cstdint>
#include <string_view>

struct ScreenCell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 7;
  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

class ScreenModel {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  ScreenModel() { Reset(); }
  // Whole screen as window, blank cells in light grey on black, cursor at
  // (1, 1), TextAttribute 7.
  void Reset();

  // Window-relative cursor, 1-based.
  int CursorX() const { return x_ - left_ + 1; }
  int CursorY() const { return y_ - top_ + 1; }
  // Screen cursor, 1-based.
  int ScreenX() const { return x_; }
  int ScreenY() const { return y_; }
  int WindowLeft() const { return left_; }
  int WindowTop() const { return top_; }
  int WindowRight() const { return right_; }
  int WindowBottom() const { return bottom_; }

  std::uint8_t TextAttribute() const { return attribute_; }
  void SetTextAttribute(std::uint8_t attribute) { attribute_ = attribute; }
  // Foreground bits := c; a value above 15 becomes (c and 15) plus blink.
  void SetTextColor(std::uint8_t c);
  // Background bits := c and 7; foreground and blink stay.
  void SetTextBackground(std::uint8_t c);

  // Fills the window with spaces in TextAttribute; cursor to its (1, 1).
  void ClearWindow();
  // Fills from the cursor to the window's right edge; the cursor stays.
  void ClearToLineEnd();
  // Window-relative; a position outside the window is ignored.
  void MoveCursor(int column, int row);
  // Screen coordinates; an invalid rectangle is ignored. A valid one becomes
  // the window and the cursor goes to its top left.
  void SetWindow(int left, int top, int right, int bottom);

  // Writes one byte as the console does: 7 rings (returns true), 8 moves left
  // within the window, 10 moves down (scrolling), 13 returns to column 1,
  // anything else is put in the cell in TextAttribute, wrapping at the
  // window's right edge and scrolling the window at its bottom.
  bool WriteByte(std::uint8_t byte);
  // Writes every byte; returns the number of bells rung.
  int Write(std::string_view bytes);

  // Direct cell write at 0-based cell index `cellIndex` (row * 80 + column,
  // the screen memory's byte offset / 2), so an index past a row's end is on
  // the next row; an index outside the screen is ignored. Changes no cursor
  // or window.
  void PokeCell(int cellIndex, std::uint8_t ch, std::uint8_t attr);

  // 1-based screen coordinates.
  const ScreenCell& Cell(int column, int row) const { return cells_[row - 1][column - 1]; }
  // A whole screen row as its bytes (80 characters), for tests and dumps.
  std::string_view RowText(int row) const;

  // Counts every change, so the presenter can skip unchanged frames.
  std::uint64_t Generation() const { return generation_; }
  bool CursorVisible() const { return cursorVisible_; }
  void SetCursorVisible(bool visible) {
    cursorVisible_ = visible;
    ++generation_;
  }

 private:
  void LineFeed();
  void ScrollWindowUp();
  void FillWindowRow(int screenRow, int fromColumn);

  ScreenCell cells_[kRows][kColumns];
  mutable char rowText_[kColumns];
  int left_ = 1, top_ = 1, right_ = kColumns, bottom_ = kRows;
  int x_ = 1, y_ = 1;
  std::uint8_t attribute_ = 7;
  bool cursorVisible_ = true;
  std::uint64_t generation_ = 0;
};
