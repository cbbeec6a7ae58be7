// Feeds arbitrary texts to TextToNumber and the other text helpers and checks
// them against independent readings of the rules: the number a text holds
// (decimal through strtoll, hexadecimal digit by digit), the failure
// position, and lengths and bytes of the trimmed, split and case-changed texts.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fakes/fuzz_support.h"
#include "text/text_helpers.h"

namespace {

// Spelled out as ranges instead of sharing HexDigit, so a mistake there can't hide itself here.
bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The rules read directly: value and success, without the failure position.
bool ReferenceNumber(const std::string& text, std::int64_t& value) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  bool negative = false;
  // The increment steps past either sign, while the comparison is true for '-' alone.
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  if (i == text.size()) return false;
  if (text[i] == '$') {
    std::string digits = text.substr(i + 1);
    if (digits.empty()) return false;
    for (char c : digits)
      if (!IsHex(c)) return false;
    std::size_t first = digits.find_first_not_of('0');
    if (first != std::string::npos && digits.size() - first > 8) return false;
    // At most eight significant digits get here, so the value fits 32 bits. Each byte has passed
    // IsHex, so strtoull can't stop early at a zero byte or take an "x" as a prefix.
    std::uint32_t bits = static_cast<std::uint32_t>(std::strtoull(digits.c_str(), nullptr, 16));
    if (negative) bits = 0u - bits;
    value = static_cast<std::int32_t>(bits);
    return true;
  }
  std::string digits = text.substr(i);
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  // More than 12 digits after the leading zeros is far outside the 32-bit range, so the text is
  // refused before conversion. Text made only of zeros passes at whatever length and reads as 0.
  if (digits.size() > 12 && digits.find_first_not_of('0') != std::string::npos &&
      digits.size() - digits.find_first_not_of('0') > 12)
    return false;
  errno = 0;
  long long magnitude = std::strtoll(digits.c_str(), nullptr, 10);
  if (errno == ERANGE) return false;
  value = negative ? -magnitude : magnitude;
  return value >= INT32_MIN && value <= INT32_MAX;
}

}  // namespace

// One input runs through each helper in turn. The checks compare against `cut`, the text as
// PString holds it, because bytes past 255 never reach the helpers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string raw(reinterpret_cast<const char*>(data), size);
  PString text(raw);
  FUZZ_CHECK(text.size() == (size < 255 ? size : 255));
  std::string cut = text.str();

  NumberResult number = TextToNumber(text);
  std::int64_t expected = 0;
  bool expectedOk = ReferenceNumber(cut, expected);
  FUZZ_CHECK(number.ok == expectedOk);
  if (number.ok) {
    FUZZ_CHECK(number.value == expected);
    FUZZ_CHECK(number.failPosition == 0);
  } else {
    FUZZ_CHECK(number.value == 0);
    // The upper bound is one past the end, reached when the text stops too early: "$" has size 1
    // and fails at 2.
    FUZZ_CHECK(number.failPosition >= 1 && number.failPosition <= static_cast<int>(cut.size()) + 1);
  }

  PString trimmed = Trim(text);
  FUZZ_CHECK(trimmed.empty() || (trimmed[0] != ' ' && trimmed.back() != ' '));
  // Trimming may only remove bytes at the ends, so the result must still occur as one unbroken
  // piece of the input.
  FUZZ_CHECK(cut.find(trimmed.view()) != std::string::npos);

  // SplitFirstWord changes its argument, so it works on a copy and `text` stays whole for the case
  // checks below.
  PString rest = text;
  PString first = SplitFirstWord(' ', rest);
  std::size_t space = cut.find(' ');
  // Without a space, substr(0, npos) is the whole text, which matches what the split returns.
  FUZZ_CHECK(first.view() == cut.substr(0, space));
  FUZZ_CHECK(rest.view() == (space == std::string::npos ? "" : cut.substr(space + 1)));

  PString upper = UpperCase(text), lower = LowerCase(text);
  FUZZ_CHECK(upper.size() == text.size() && lower.size() == text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter) FUZZ_CHECK(upper[i] == text[i] && lower[i] == text[i]);
  }
  return 0;
}
