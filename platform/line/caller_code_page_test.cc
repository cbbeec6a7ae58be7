/*
 * Checks the caller's code page in both directions: received UTF-8 bytes become code page 437
 * keys, and code page 437 bytes go out as UTF-8. Time is a plain number that a test holds and
 * passes along, so the limit on a half-read character is tested without a clock or any waiting.
 * The reader keeps its state between feeds, so a test can stop inside a character, move the time
 * and go on. A round trip over 0x80-0xFF ties both directions together.
 */
#include "platform/line/caller_code_page.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/terminal/cp437.h"

namespace {

using namespace std::string_view_literals;

// Feeds `bytes` in pieces of `step`, the clock moving 10 ms between pieces,
// and returns the keys.
std::string Keys(Utf8KeyReader& reader, std::string_view bytes, std::size_t step, long long& now) {
  std::string keys;
  // `step` must be above 0, or the loop would not advance; substr shortens the last piece by
  // itself.
  for (std::size_t i = 0; i < bytes.size(); i += step) {
    for (char c : bytes.substr(i, step)) {
      // Two slots, because one byte can end a broken character and be a key as well: after C3, a
      // 'z' gives '?' and 'z'.
      std::uint8_t out[2];
      int count = reader.Feed(static_cast<std::uint8_t>(c), now, out);
      for (int k = 0; k < count; ++k) keys += static_cast<char>(out[k]);
    }
    now += 10;
  }
  return keys;
}

struct KeyCase {
  const char* name;
  std::string_view bytes;
  std::string_view keys;
};

// How many '?' come out depends on whether the first byte opens a character. E0 80 AF is collected
// whole, gives 0x2F, which is below 0x800, and so costs one '?'. C0 opens nothing, so the 80 after
// it is a stray byte with a '?' of its own. The sv literals keep the NUL in the first case, where
// a plain C string would end.
constexpr KeyCase kKeyCases[] = {
    {"ASCII and controls unchanged", "a\r\x1b\x7f\x00z"sv, "a\r\x1b\x7f\x00z"sv},
    {"e acute (2 bytes) is 0x82", "\xc3\xa9"sv, "\x82"sv},
    {"C cedilla is 0x80", "\xc3\x87"sv, "\x80"sv},
    {"full block (3 bytes) is 0xDB", "\xe2\x96\x88"sv, "\xdb"sv},
    {"light shade is 0xB0", "\xe2\x96\x91"sv, "\xb0"sv},
    {"no-break space is 0xFF", "\xc2\xa0"sv, "\xff"sv},
    {"euro sign is not in the table", "\xe2\x82\xac"sv, "?"sv},
    {"smiling face maps to a control: not taken", "\xe2\x98\xba"sv, "?"sv},
    {"emoji (4 bytes) is not in the table", "\xf0\x9f\x98\x80"sv, "?"sv},
    {"keys around a character", "a\xc3\xa9z"sv, "a\x82z"sv},
    {"stray continuation byte", "\x80z"sv, "?z"sv},
    {"C0 is never a lead", "\xc0z"sv, "?z"sv},
    {"overlong NUL: lead and continuation each", "\xc0\x80"sv, "??"sv},
    {"overlong three-byte slash", "\xe0\x80\xafz"sv, "?z"sv},
    {"overlong four-byte", "\xf0\x80\x80\x80z"sv, "?z"sv},
    {"surrogate half", "\xed\xa0\x80z"sv, "?z"sv},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80z"sv, "?z"sv},
    {"F5 is never a lead", "\xf5z"sv, "?z"sv},
    {"FF is never a lead", "\xffz"sv, "?z"sv},
    {"FE is never a lead", "\xfe\x80z"sv, "??z"sv},
    {"five-byte form is one broken character", "\xf8\x88\x80\x80\x80z"sv, "?z"sv},
    {"six-byte form is one broken character", "\xfc\x84\x80\x80\x80\x80z"sv, "?z"sv},
    {"six-byte form of a small code point", "\xfc\x80\x80\x80\x80\xa9z"sv, "?z"sv},
    {"five-byte form cut short", "\xfb\xbfz"sv, "?z"sv},
    {"six-byte form, one continuation too many", "\xfd\xbf\xbf\xbf\xbf\xbf\xbfz"sv, "??z"sv},
    {"cut short by ASCII", "\xc3z"sv, "?z"sv},
    {"cut short by a new character", "\xe2\x96\xc3\xa9"sv, "?\x82"sv},
    {"incomplete at the end gives nothing yet", "a\xe2\x96"sv, "a"sv},
};

}  // namespace

TEST(Utf8KeyReader, CharactersBecomeKeys) {
  // Whole and byte by byte must give the same keys; even 8 single bytes spread over 80 ms stay far
  // below the limit.
  for (const KeyCase& c : kKeyCases)
    for (std::size_t step : {c.bytes.size(), std::size_t{1}}) {
      SCOPED_TRACE(testing::Message() << c.name << ", step " << step);
      Utf8KeyReader reader;
      long long now = 0;
      EXPECT_EQ(c.keys, Keys(reader, c.bytes, step, now));
    }
}

TEST(Utf8KeyReader, EveryGlyphOfTheUpperHalfComesBackAsItsByte) {
  // An int counter, since a std::uint8_t would wrap from 0xFF to 0 and the loop would not end.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    std::string sent;
    AppendCallerUtf8(std::string(1, static_cast<char>(byte)), sent);
    Utf8KeyReader reader;
    long long now = 0;
    EXPECT_EQ(std::string(1, static_cast<char>(byte)), Keys(reader, sent, 1, now));
  }
}

TEST(Utf8KeyReader, CharacterWhoseRestComesLateIsOneQuestionMark) {
  Utf8KeyReader reader;
  long long now = 0;
  EXPECT_EQ("", Keys(reader, "\xe2\x96"sv, 1, now));
  std::uint8_t key = 0;
  EXPECT_FALSE(reader.Expire(1000, key));  // within the bound
  EXPECT_TRUE(reader.Pending());
  // The limit counts from the first byte at 0, not from the second at 10: 1001 - 0 is over 1000,
  // while 1001 - 10 would not be.
  EXPECT_TRUE(reader.Expire(1001, key));
  EXPECT_EQ('?', key);
  EXPECT_FALSE(reader.Pending());
  now = 1001;
  EXPECT_EQ("?", Keys(reader, "\x88"sv, 1, now));  // the late rest is a stray byte

  Utf8KeyReader fed;
  now = 0;
  Keys(fed, "\xc3"sv, 1, now);
  now = 2000;  // no Expire in between: the next byte finds it stale
  // Feed runs Expire first, so this one call returns both the '?' and the 'a'.
  EXPECT_EQ("?a", Keys(fed, "a"sv, 1, now));
}

TEST(CallerUtf8Output, UpperHalfAsGlyphsLowerHalfUnchanged) {
  struct OutCase {
    const char* name;
    std::string_view in, out;
  };
  const OutCase cases[] = {
      {"ASCII and sequences", "Hi\r\n\x1b[1;31m"sv, "Hi\r\n\x1b[1;31m"sv},
      {"controls stay controls", "\x01\x07\x08\x7f"sv, "\x01\x07\x08\x7f"sv},
      {"blocks of the art", "\xb0\xb1\xb2\xdb\xdc\xdf"sv,
       "\xe2\x96\x91\xe2\x96\x92\xe2\x96\x93\xe2\x96\x88\xe2\x96\x84\xe2\x96\x80"sv},
      {"C cedilla", "\x80"sv, "\xc3\x87"sv},
      {"0xFF is the no-break space", "\xff"sv, "\xc2\xa0"sv},
  };
  for (const OutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting with text in `out` shows that the output is appended and does not replace what was
    // there.
    std::string out = "x";
    AppendCallerUtf8(c.in, out);
    EXPECT_EQ("x" + std::string(c.out), out);
  }
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    std::string expected;
    // The expected bytes come from the glyph table itself, so all 128 upper bytes are covered
    // without listing them.
    AppendUtf8(Cp437Glyph(static_cast<std::uint8_t>(byte)), expected);
    std::string out;
    AppendCallerUtf8(std::string(1, static_cast<char>(byte)), out);
    EXPECT_EQ(expected, out);
  }
}
