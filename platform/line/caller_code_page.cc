#include "platform/line/caller_code_page.h"

#include "platform/terminal/cp437.h"

namespace {

// The smallest code point each length may carry; anything below is an
// overlong form (RFC 3629). No 5- or 6-byte form is valid.
constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
constexpr int kLongestValid = 4;

std::uint8_t KeyOf(char32_t cp) {
  int byte = Cp437UpperByteOf(cp);
  return byte < 0 ? kUnknownKey : static_cast<std::uint8_t>(byte);
}

}  // namespace

void AppendCallerUtf8(std::string_view bytes, std::string& out) {
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80)
      out += c;
    else
      AppendCp437Utf8(byte, out);
  }
}

bool Utf8KeyReader::Expire(long long nowMs, std::uint8_t& key) {
  if (need_ == 0 || nowMs - since_ <= kUtf8CharacterLimitMs) return false;
  need_ = 0;
  key = kUnknownKey;
  return true;
}

int Utf8KeyReader::Feed(std::uint8_t byte, long long nowMs, std::uint8_t keys[2]) {
  int count = 0;
  if (Expire(nowMs, keys[0])) count = 1;
  if (need_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
      if (--need_ > 0) return count;
      bool valid = total_ <= kLongestValid && codePoint_ >= kSmallest[total_] &&
                   codePoint_ <= 0x10FFFF && !(codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF);
      keys[count++] = valid ? KeyOf(codePoint_) : kUnknownKey;
      return count;
    }
    // The character is cut short; the byte starts afresh.
    need_ = 0;
    keys[count++] = kUnknownKey;
  }
  if (byte < 0x80) {
    keys[count++] = byte;
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    codePoint_ = byte & 0x1F;
    need_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    codePoint_ = byte & 0x0F;
    need_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    codePoint_ = byte & 0x07;
    need_ = 3;
  } else if (byte >= 0xF8 && byte <= 0xFD) {
    // The 5- and 6-byte forms of the old UTF-8 (RFC 2279): never valid now,
    // but their continuation bytes belong to the one broken character.
    codePoint_ = 0;
    need_ = byte <= 0xFB ? 4 : 5;
  } else {
    keys[count++] = kUnknownKey;  // a stray continuation, C0, C1, F5-F7, FE, FF
  }
  if (need_ > 0) {
    total_ = need_ + 1;
    since_ = nowMs;
  }
  return count;
}
