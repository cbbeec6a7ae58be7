// The caller's code page: code page 437 sent as UTF-8 to a caller whose
// terminal reads UTF-8, and what such a caller types read back as code page
// 437 keys. Pure; the glyphs are those of the sysop's screen
// (platform/terminal/cp437.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A character whose remaining bytes have not come within this long of its
// first byte counts as broken (ms).
constexpr long long kUtf8CharacterLimitMs = 1000;

// The key a broken or unknown character gives.
constexpr std::uint8_t kUnknownKey = '?';

// Appends code page 437 `bytes` to `out` for a UTF-8 caller: bytes below
// 0x80 unchanged (control bytes stay controls), 0x80-0xFF as the UTF-8 of
// their glyph (two or three bytes each).
void AppendCallerUtf8(std::string_view bytes, std::string& out);

// Turns the bytes a UTF-8 terminal sends into keys. An ASCII byte is its own
// key; a whole character is the code page 437 byte 0x80-0xFF of its glyph,
// or '?' when code page 437 has none. A character that is malformed
// (a stray continuation byte, a byte that never starts one, an overlong or
// surrogate form, beyond U+10FFFF, a 5- or 6-byte form of the old UTF-8
// (F8-FD and their continuation bytes), or cut short by a byte that cannot
// continue it) gives one '?'.
class Utf8KeyReader {
 public:
  // Takes one byte received at `nowMs`. Returns how many keys it gives (0-2,
  // in `keys`): a cut-short character gives its '?' before the byte's own.
  int Feed(std::uint8_t byte, long long nowMs, std::uint8_t keys[2]);
  // True, with `key` '?', when a character begun more than
  // kUtf8CharacterLimitMs before `nowMs` is still incomplete; it is dropped.
  bool Expire(long long nowMs, std::uint8_t& key);
  // True while a character waits for more bytes.
  bool Pending() const { return need_ > 0; }
  // True when `byte` cannot continue the character that waits: Feed would
  // give the character's '?' and then read the byte afresh.
  bool CutsShort(std::uint8_t byte) const { return need_ > 0 && (byte & 0xC0) != 0x80; }
  // Gives up the character that waits: its '?'. For a reader that leaves
  // the byte that cut it short unread, to be fed again later.
  std::uint8_t GiveUp() {
    need_ = 0;
    return kUnknownKey;
  }

 private:
  char32_t codePoint_ = 0;
  int need_ = 0;   // continuation bytes still to come
  int total_ = 0;  // bytes of the whole character
  long long since_ = 0;
};
