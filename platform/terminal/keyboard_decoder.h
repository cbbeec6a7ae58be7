// Decodes the bytes a terminal sends for keys into PC key codes: plain keys
// as their byte (Backspace 8 even when the terminal sends 127), extended keys
// (function, cursor, Alt keys) as 0 followed by the PC scan code. Pure: the
// caller feeds bytes and says when a pause has ended a key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A byte sequence a terminal sends for an extended key, and its scan code.
struct KeySequence {
  std::string bytes;
  std::uint8_t scanCode;
};

// PC scan codes of the extended keys.
namespace ScanCode {
constexpr std::uint8_t kShiftTab = 15;
constexpr std::uint8_t kF1 = 59;  // F1-F10 are 59-68
constexpr std::uint8_t kHome = 71, kUp = 72, kPageUp = 73, kLeft = 75, kRight = 77;
constexpr std::uint8_t kEnd = 79, kDown = 80, kPageDown = 81, kInsert = 82, kDelete = 83;
constexpr std::uint8_t kF11 = 133, kF12 = 134;
}  // namespace ScanCode

// The scan code of Alt with `c` (a letter of either case, a digit, '-' or
// '='), or 0 when the PC has none.
std::uint8_t AltScanCode(char c);

class KeyDecoder {
 public:
  // Knows the common xterm, vt and Linux console sequences, and `extra`
  // (the terminal's own, from terminfo). Sequences not starting with ESC are
  // ignored: those bytes are plain keys.
  explicit KeyDecoder(const std::vector<KeySequence>& extra = {});

  // Takes typed bytes and appends the key codes of every complete key to
  // `keys`. An ESC that may begin a longer sequence, or an unfinished UTF-8
  // character, is held until more bytes come or Flush is called.
  void Feed(std::string_view bytes, std::string& keys);
  // No more bytes came in time: the held bytes are keys as they stand (a
  // lone ESC is Esc, ESC and a letter is Alt and the letter).
  void Flush(std::string& keys);
  // True when bytes are held.
  bool Pending() const { return !held_.empty(); }

 private:
  void Decode(bool flushing, std::string& keys);
  // Decodes the ESC at the start of held_; returns the bytes used, 0 to wait.
  std::size_t DecodeEscape(bool flushing, std::string& keys);
  // Decodes the UTF-8 character at the start of held_; 0 to wait.
  std::size_t DecodeUtf8(bool flushing, std::string& keys);

  std::vector<KeySequence> sequences_;
  std::string held_;
};
