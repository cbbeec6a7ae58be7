/*
 * Turns a stream of bytes into a libvterm screen and reads single cells back as characters, PC
 * colour numbers or RGB. Bytes enter through Feed, which passes them straight to the emulator or
 * first rewrites erase sequences. The emulator's replies arrive by callback during that write and
 * collect until TakeAnswers empties them. The reading methods go through CellAt, which fetches a
 * copy of the cell, so looking at the screen changes nothing.
 */
#include "tests/fakes/remote_screen.h"

#include <vterm.h>

namespace {

// ANSI colour index (0-7) to PC colour.
constexpr int kPcColorOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

VTermScreenCell CellAt(VTermScreen* screen, int column, int row) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

// Swaps the red and blue bits and keeps the bright bit: index 9 gives kPcColorOfAnsi[1] + 8 = 12.
// `index` must be 0-15.
int PcColorOfIndex(int index) {
  return kPcColorOfAnsi[index & 7] + (index & 8);
}

}  // namespace

RemoteScreen::RemoteScreen(int columns, int rows, bool utf8) : vt_(vterm_new(rows, columns)) {
  vterm_set_utf8(vt_, utf8 ? 1 : 0);
  // The callback gets `this` as its user pointer, so the object must stay at one address; the
  // deleted copy operations keep it there.
  vterm_output_set_callback(
      vt_,
      [](const char* bytes, std::size_t length, void* self) {
        static_cast<RemoteScreen*>(self)->answers_.append(bytes, length);
      },
      this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

RemoteScreen::~RemoteScreen() {
  vterm_free(vt_);
}

void RemoteScreen::SetBoldIsBright(bool on) {
  vterm_state_set_bold_highbright(vterm_obtain_state(vt_), on ? 1 : 0);
}

void RemoteScreen::SetBackgroundColourErase(bool on) {
  colourErase_ = on;
}

void RemoteScreen::SetPaletteBlack(std::uint32_t rgb) {
  VTermColor black;
  vterm_color_rgb(&black, static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                  static_cast<std::uint8_t>(rgb));
  vterm_state_set_palette_color(vterm_obtain_state(vt_), 0, &black);
}

void RemoteScreen::Feed(std::string_view bytes) {
  if (colourErase_) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    return;
  }
  // libvterm always erases in the colour set. Without background-colour
  // erase every ESC [ ... J / K runs with the colours reset instead, and
  // the colours (kept with the cursor by ESC 7, ESC 8) come back after it.
  held_.append(bytes);
  std::string out;
  std::size_t i = 0;
  while (i < held_.size()) {
    if (held_[i] != '\x1b') {
      out += held_[i++];
      continue;
    }
    // `i` stays on the ESC while `end` looks ahead, so either break below leaves the whole
    // unfinished sequence in held_. After "ab" ESC "[2", "ab" is written and ESC "[2" waits for
    // its "J".
    std::size_t end = i + 1;
    if (end == held_.size()) break;  // the rest comes with the next bytes
    if (held_[end] != '[') {
      out += held_[i++];
      continue;
    }
    ++end;
    // Only digits and semicolons count as parameters. In ESC "[?25l" the scan stops at "?", and
    // "25l" follows as ordinary bytes, so the emulator still gets the same sequence.
    while (end < held_.size() && ((held_[end] >= '0' && held_[end] <= '9') || held_[end] == ';'))
      ++end;
    if (end == held_.size()) break;
    std::string sequence = held_.substr(i, end + 1 - i);
    if (held_[end] == 'J' || held_[end] == 'K')
      sequence =
          "\x1b"
          "7\x1b[49m" +
          sequence +
          "\x1b"
          "8";
    out += sequence;
    i = end + 1;
  }
  held_.erase(0, i);
  vterm_input_write(vt_, out.data(), out.size());
}

char RemoteScreen::Char(int column, int row) const {
  VTermScreenCell cell = CellAt(screen_, column, row);
  std::uint32_t c = cell.chars[0];
  if (c == 0) return ' ';
  return c < 128 ? static_cast<char>(c) : '?';
}

char32_t RemoteScreen::Glyph(int column, int row) const {
  VTermScreenCell cell = CellAt(screen_, column, row);
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

int RemoteScreen::Foreground(int column, int row) const {
  VTermScreenCell cell = CellAt(screen_, column, row);
  int color;
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg))
    color = 7;
  else if (VTERM_COLOR_IS_INDEXED(&cell.fg) && cell.fg.indexed.idx < 16)
    color = PcColorOfIndex(cell.fg.indexed.idx);
  else
    return -1;
  // Bold red is index 1, PC colour 4, and becomes 12; a colour that is already bright stays as it
  // is.
  if (cell.attrs.bold) color |= 8;
  return color;
}

// Leaves the bold attribute out: with SetBoldIsBright on, libvterm has already stored the bright
// index in the cell.
int RemoteScreen::DrawnForeground(int column, int row) const {
  VTermScreenCell cell = CellAt(screen_, column, row);
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) return 7;
  if (VTERM_COLOR_IS_INDEXED(&cell.fg) && cell.fg.indexed.idx < 16)
    return PcColorOfIndex(cell.fg.indexed.idx);
  return -1;
}

std::uint32_t RemoteScreen::BackgroundRgb(int column, int row) const {
  VTermScreenCell cell = CellAt(screen_, column, row);
  // Resolves default and palette colours in place, in the local copy only.
  vterm_screen_convert_color_to_rgb(screen_, &cell.bg);
  return (std::uint32_t{cell.bg.rgb.red} << 16) | (std::uint32_t{cell.bg.rgb.green} << 8) |
         cell.bg.rgb.blue;
}

int RemoteScreen::Background(int column, int row) const {
  VTermScreenCell cell = CellAt(screen_, column, row);
  if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) return 0;
  // Bright backgrounds, index 8-15, give -1 here, unlike bright foregrounds.
  if (VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx < 8)
    return PcColorOfIndex(cell.bg.indexed.idx);
  return -1;
}

// Tells apart what Background reports as 0 in both cases: the default background and black set
// explicitly.
bool RemoteScreen::DefaultBackground(int column, int row) const {
  VTermScreenCell cell = CellAt(screen_, column, row);
  return VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
}

std::string RemoteScreen::TakeAnswers() {
  std::string answers;
  answers.swap(answers_);
  return answers;
}

int RemoteScreen::CursorX() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int RemoteScreen::CursorY() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}
