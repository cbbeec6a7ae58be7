/*
 * Keeps a text screen in memory: a grid of characters with attributes, a cursor, and a window that
 * bounds writing, clearing and scrolling. Cursor and window edges are held as screen positions
 * from 1, while the grid is indexed from 0. Changes to cells or cursor raise the generation count,
 * by which a presenter can tell that a frame needs no redraw.
 */
#include "platform/terminal/screen_model.h"

void ScreenModel::Reset() {
  for (auto& row : cells_)
    for (auto& cell : row) cell = ScreenCell{};
  left_ = 1, top_ = 1, right_ = kColumns, bottom_ = kRows;
  x_ = 1, y_ = 1;
  attribute_ = 7;
  cursorVisible_ = true;
  ++generation_;
}

void ScreenModel::SetTextColor(std::uint8_t c) {
  // Above 15, the low four bits are kept and bit 7 is set: 20 becomes 0x84.
  if (c > 15) c = static_cast<std::uint8_t>((c & 15) | 0x80);
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | c);
}

void ScreenModel::SetTextBackground(std::uint8_t c) {
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x8F) | ((c & 7) << 4));
}

void ScreenModel::FillWindowRow(int screenRow, int fromColumn) {
  for (int col = fromColumn; col <= right_; ++col)
    cells_[screenRow - 1][col - 1] = ScreenCell{' ', attribute_};
}

void ScreenModel::ClearWindow() {
  for (int row = top_; row <= bottom_; ++row) FillWindowRow(row, left_);
  x_ = left_;
  y_ = top_;
  ++generation_;
}

void ScreenModel::ClearToLineEnd() {
  FillWindowRow(y_, x_);
  ++generation_;
}

void ScreenModel::MoveCursor(int column, int row) {
  // Positions count from the window's corner; one outside the window leaves the cursor where it
  // was.
  if (column < 1 || row < 1 || column > right_ - left_ + 1 || row > bottom_ - top_ + 1) return;
  x_ = left_ + column - 1;
  y_ = top_ + row - 1;
  ++generation_;
}

void ScreenModel::SetWindow(int left, int top, int right, int bottom) {
  if (left > right || top > bottom || left < 1 || top < 1 || right > kColumns || bottom > kRows)
    return;
  left_ = left, top_ = top, right_ = right, bottom_ = bottom;
  x_ = left_;
  y_ = top_;
  ++generation_;
}

void ScreenModel::ScrollWindowUp() {
  // Top row first, so each row is copied up before it is overwritten.
  for (int row = top_; row < bottom_; ++row)
    for (int col = left_; col <= right_; ++col) cells_[row - 1][col - 1] = cells_[row][col - 1];
  FillWindowRow(bottom_, left_);
}

void ScreenModel::LineFeed() {
  if (y_ < bottom_)
    ++y_;
  else
    ScrollWindowUp();
}

bool ScreenModel::WriteByte(std::uint8_t byte) {
  ++generation_;
  switch (byte) {
    case 7:
      return true;
    case 8:
      if (x_ > left_) --x_;
      return false;
    case 10:
      LineFeed();
      return false;
    case 13:
      x_ = left_;
      return false;
    default:
      cells_[y_ - 1][x_ - 1] = ScreenCell{byte, attribute_};
      if (x_ < right_) {
        ++x_;
      } else {
        // The wrap comes at once, so filling the window's bottom right cell scrolls it.
        x_ = left_;
        LineFeed();
      }
      return false;
  }
}

int ScreenModel::Write(std::string_view bytes) {
  int bells = 0;
  for (char c : bytes) bells += WriteByte(static_cast<std::uint8_t>(c)) ? 1 : 0;
  return bells;
}

void ScreenModel::PokeCell(int cellIndex, std::uint8_t ch, std::uint8_t attr) {
  if (cellIndex < 0 || cellIndex >= kColumns * kRows) return;
  // Window and cursor play no part: with 80 columns, index 85 is row 2, column 6.
  cells_[cellIndex / kColumns][cellIndex % kColumns] = ScreenCell{ch, attr};
  ++generation_;
}

std::string_view ScreenModel::RowText(int row) const {
  // The next call refills this buffer, so a returned view holds its row only until then.
  for (int col = 0; col < kColumns; ++col)
    rowText_[col] = static_cast<char>(cells_[row - 1][col].ch);
  return {rowText_, kColumns};
}
