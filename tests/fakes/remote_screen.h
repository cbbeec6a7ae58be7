// The caller's screen for tests: the bytes sent to the caller rendered by a
// real terminal emulator (libvterm), read back as PC characters and colours
// so that it can be compared with the local screen model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

class RemoteScreen {
 public:
  // An ANSI terminal of `columns` x `rows`, blank, cursor at the top left;
  // `utf8` makes it read its input as UTF-8, as a UTF-8 caller's does.
  explicit RemoteScreen(int columns = 80, int rows = 25, bool utf8 = false);
  ~RemoteScreen();
  RemoteScreen(const RemoteScreen&) = delete;
  RemoteScreen& operator=(const RemoteScreen&) = delete;

  // Settings of terminals other than BBS terminals, for what comes next.
  // Off: bold is drawn in the base colour, not the bright one (VTE
  // terminals, kitty). libvterm's default is off.
  void SetBoldIsBright(bool on);
  // Off: an erase (ESC [2J, ESC [K) fills with the terminal's own background
  // whatever colour is set, as GNU screen does by default. On by default.
  void SetBackgroundColourErase(bool on);
  // The palette's black (colour 0) drawn as `rgb` (0xRRGGBB), apart from the
  // terminal's own background (#000000), as xterm.js does.
  void SetPaletteBlack(std::uint32_t rgb);

  // Feeds bytes as received from the line. Bytes 0x80 and above are not code
  // page 437 to the emulator (it reads them as C1 controls or Latin-1), so
  // comparisons of characters keep to ASCII.
  void Feed(std::string_view bytes);

  // 1-based column and row. The character in the cell, ' ' for an empty
  // cell, or '?' for anything outside ASCII.
  char Char(int column, int row) const;
  // The cell's character as a Unicode code point; ' ' for an empty cell.
  char32_t Glyph(int column, int row) const;
  // The PC colour (0-15) of the cell's foreground: bold on a base colour is
  // its bright twin, the terminal's default foreground is 7. -1 for a colour
  // that has no PC number (RGB).
  int Foreground(int column, int row) const;
  // The PC colour (0-15) that the cell's glyph is drawn in: bold counts as
  // bright only where SetBoldIsBright is on. -1 as above.
  int DrawnForeground(int column, int row) const;
  // The colour the cell's background is drawn in, 0xRRGGBB.
  std::uint32_t BackgroundRgb(int column, int row) const;
  // The PC colour (0-7) of the cell's background; the default is 0.
  int Background(int column, int row) const;
  // True when the cell shows the terminal's own background (no colour was
  // set for it, or a reset gave it back), which is white on some terminals.
  bool DefaultBackground(int column, int row) const;
  // What the terminal has sent back since the last call: its answers, such
  // as the cursor position report ESC [ row ; column R to ESC [6n.
  std::string TakeAnswers();
  // 1-based cursor position. After a character in the last column the
  // cursor stays there until the next character (deferred wrap).
  int CursorX() const;
  int CursorY() const;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  std::string answers_;
  bool colourErase_ = true;
  std::string held_;  // the start of a control sequence, until its end comes
};
