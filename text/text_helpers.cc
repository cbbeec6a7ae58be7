/*
 * Splits, trims and recases PStrings, and converts 16-bit integers to text and text to 32-bit
 * numbers. The functions share no state: those taking a PString by value edit and return their own
 * copy, while SplitFirstWord also changes the caller's text. Number reading goes left to right and
 * stops at the first byte that breaks the rules, whose place Fail reports.
 */
#include "text/text_helpers.h"

PString SplitFirstWord(char separator, PString& text) {
  std::size_t p = text.Find(separator);
  if (p == std::string_view::npos) {
    PString whole = text;
    text = PString();
    return whole;
  }
  // The first part must be taken before EraseFront changes the text. Erasing p + 1 bytes drops one
  // separator, so a second one in a row stays at the front of the rest.
  PString first(text.view().substr(0, p));
  text.EraseFront(p + 1);
  return first;
}

PString TrimLeft(PString text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] == ' ') ++n;
  text.EraseFront(n);
  return text;
}

PString TrimRight(PString text) {
  while (!text.empty() && text.back() == ' ') text.PopBack();
  return text;
}

PString Trim(PString text) {
  return TrimRight(TrimLeft(text));
}

PString UpperCase(PString text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 32);
  return text;
}

char LowerChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

PString LowerCase(PString text) {
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = LowerChar(text[i]);
  return text;
}

namespace {

PString UnsignedToText(std::uint32_t value) {
  char digits[12];
  int n = 0;
  do {
    // Digits come out lowest first: 120 is stored as 0, 2, 1 and read back from the end. The
    // do-while gives 0 its one digit.
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  PString text;
  while (n > 0) text += digits[--n];
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// An index equal to the length means the text ended too early: "-" yields position 2.
NumberResult Fail(std::size_t index) {
  return {0, false, static_cast<int>(index) + 1};
}

}  // namespace

PString IntToText(std::int16_t value) {
  // int16_t is promoted to int before the negation, so -32768 becomes 32768 without overflow.
  if (value < 0) return PString("-") + UnsignedToText(static_cast<std::uint32_t>(-value));
  return UnsignedToText(static_cast<std::uint32_t>(value));
}

PString WordToText(std::uint16_t value) {
  return UnsignedToText(value);
}

NumberResult TextToNumber(const PString& text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  if (i == n) return Fail(i);
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
    if (i == n) return Fail(i);
  }
  // The magnitude is built in 64 bits; the sign is applied at the end.
  std::int64_t magnitude = 0;
  if (text[i] == '$') {
    ++i;
    if (i == n) return Fail(i);
    int significant = 0;
    for (; i < n; ++i) {
      int d = HexDigit(text[i]);
      if (d < 0) return Fail(i);
      if (significant > 0 || d != 0) ++significant;
      if (significant > 8) return Fail(i);
      magnitude = magnitude * 16 + d;
    }
    // Eight hex digits are a 32-bit pattern: $FFFFFFFF reads as -1.
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    // Unsigned negation wraps instead of overflowing: -$10 becomes 0xFFFFFFF0, which reads as -16.
    if (negative) bits = 0u - bits;
    return {static_cast<std::int32_t>(bits), true, 0};
  }
  for (; i < n; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return Fail(i);
    magnitude = magnitude * 10 + (c - '0');
    // Checking after each digit keeps the magnitude far below the 64-bit limit, however long the
    // text. The negative limit is one higher to admit -2147483648.
    if (magnitude > (negative ? 2147483648LL : 2147483647LL)) return Fail(i);
  }
  return {static_cast<std::int32_t>(negative ? -magnitude : magnitude), true, 0};
}

PString WithoutControlBytes(const PString& text) {
  PString shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, bytes 128-255 would compare as negative and be dropped without this
    // cast.
    auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte >= 0x20 && byte != 0x7F) shown += text[i];
  }
  return shown;
}
