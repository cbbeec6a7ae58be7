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

int PcColorOfIndex(int index) {
  return kPcColorOfAnsi[index & 7] + (index & 8);
}

}  // namespace

RemoteScreen::RemoteScreen(int columns, int rows, bool utf8) : vt_(vterm_new(rows, columns)) {
  vterm_set_utf8(vt_, utf8 ? 1 : 0);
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

void RemoteScreen::Feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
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
  if (cell.attrs.bold) color |= 8;
  return color;
}

int RemoteScreen::Background(int column, int row) const {
  VTermScreenCell cell = CellAt(screen_, column, row);
  if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) return 0;
  if (VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx < 8)
    return PcColorOfIndex(cell.bg.indexed.idx);
  return -1;
}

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
