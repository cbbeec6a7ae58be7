/*
 * Checks that a decoder turns terminal byte strings into PC key codes, mostly through tables of
 * cases. Each row pairs the bytes typed with the codes expected, and ExpectKeys runs it on a fresh
 * decoder per run, so nothing held carries over. Extended keys are written with Ext, which builds
 * the zero byte and scan code pair. The last test drives a decoder by hand instead, because it
 * looks at what is held between calls to Feed.
 */
#include "platform/terminal/keyboard_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Ext(int scanCode) {
  // The count form is needed: a "\0" literal would convert to an empty string. Codes above 127,
  // such as 134 for F12, go through the same cast to char as in the decoder, so the bytes compare
  // equal.
  return std::string(1, '\0') + static_cast<char>(scanCode);
}

struct KeyCase {
  const char* name;
  // A std::string, so that a case can hold a zero byte; a plain literal would end at it.
  std::string bytes;
  std::string keys;  // after the bytes and then a pause
};

// Feeds the bytes whole, then byte by byte; a pause (Flush) ends each run.
void ExpectKeys(const KeyCase& c, const std::vector<KeySequence>& extra = {}) {
  // The single-byte run makes the decoder hold each unfinished prefix, while the whole run shows
  // that it stops at the end of one key and goes on with the rest.
  for (std::size_t step : {c.bytes.size(), std::size_t{1}}) {
    SCOPED_TRACE(testing::Message() << c.name << ", step " << step);
    KeyDecoder decoder(extra);
    std::string keys;
    for (std::size_t i = 0; i < c.bytes.size(); i += step)
      decoder.Feed(c.bytes.substr(i, step), keys);
    decoder.Flush(keys);
    EXPECT_EQ(c.keys, keys);
    EXPECT_FALSE(decoder.Pending());
  }
}

TEST(KeyDecoder, PlainKeys) {
  const KeyCase cases[] = {
      {"letters", "aZ", "aZ"},
      {"Enter", "\r", "\r"},
      {"Backspace as DEL", "\x7f", "\x08"},
      {"Backspace as Ctrl-H", "\x08", "\x08"},
      {"Ctrl-C is a key", "\x03", "\x03"},
      {"Ctrl-A and Ctrl-Z", "\x01\x1a", "\x01\x1a"},
      {"Tab", "\t", "\t"},
      {"Ctrl-@ is extended 3", std::string(1, '\0'), Ext(3)},
      {"Esc alone", "\x1b", "\x1b"},
      {"Esc twice", "\x1b\x1b", "\x1b\x1b"},
      {"Esc then a blank", "\x1b ", "\x1b "},
  };
  for (const KeyCase& c : cases) ExpectKeys(c);
}

TEST(KeyDecoder, ExtendedKeys) {
  const KeyCase cases[] = {
      {"F1 SS3", "\x1bOP", Ext(59)},
      {"F1 CSI", "\x1b[11~", Ext(59)},
      {"F1 console", "\x1b[[A", Ext(59)},
      {"F4 SS3", "\x1bOS", Ext(62)},
      {"F5", "\x1b[15~", Ext(63)},
      {"F5 console", "\x1b[[E", Ext(63)},
      {"F6", "\x1b[17~", Ext(64)},
      {"F9", "\x1b[20~", Ext(67)},
      {"F10", "\x1b[21~", Ext(68)},
      {"F12", "\x1b[24~", Ext(134)},
      {"Home CSI H", "\x1b[H", Ext(71)},
      {"Home SS3", "\x1bOH", Ext(71)},
      {"Home 1~", "\x1b[1~", Ext(71)},
      {"Home rxvt", "\x1b[7~", Ext(71)},
      {"Up", "\x1b[A", Ext(72)},
      {"Up SS3", "\x1bOA", Ext(72)},
      {"PgUp", "\x1b[5~", Ext(73)},
      {"Left", "\x1b[D", Ext(75)},
      {"Right", "\x1b[C", Ext(77)},
      {"End CSI F", "\x1b[F", Ext(79)},
      {"End 4~", "\x1b[4~", Ext(79)},
      {"Down SS3", "\x1bOB", Ext(80)},
      {"PgDn", "\x1b[6~", Ext(81)},
      {"Ins", "\x1b[2~", Ext(82)},
      {"Del", "\x1b[3~", Ext(83)},
      {"Shift-Tab", "\x1b[Z", Ext(15)},
      {"between plain keys", "a\x1b[Ab", "a" + Ext(72) + "b"},
      {"two in a row", "\x1b[A\x1b[B", Ext(72) + Ext(80)},
  };
  for (const KeyCase& c : cases) ExpectKeys(c);
}

TEST(KeyDecoder, AltKeysByRow) {
  // Codes count along a keyboard row: C is third in the row starting at 44, so 46. Literals are
  // split before a hex digit, which would otherwise be read as part of the \x1b escape. ESC O is
  // held as a possible F1 (ESC O P), so Alt-O appears only at the Flush.
  const KeyCase cases[] = {
      {"Alt-C",
       "\x1b"
       "c",
       Ext(46)},
      {"Alt-H", "\x1bh", Ext(35)},
      {"upper case too", "\x1bH", Ext(35)},
      {"Alt-Q", "\x1bq", Ext(16)},
      {"Alt-P", "\x1bp", Ext(25)},
      {"Alt-A",
       "\x1b"
       "a",
       Ext(30)},
      {"Alt-L", "\x1bl", Ext(38)},
      {"Alt-Z", "\x1bz", Ext(44)},
      {"Alt-M", "\x1bm", Ext(50)},
      {"Alt-O after a pause", "\x1bO", Ext(24)},
      {"Alt-1",
       "\x1b"
       "1",
       Ext(120)},
      {"Alt-0",
       "\x1b"
       "0",
       Ext(129)},
      {"Alt and a key without a code", "\x1b;", "\x1b;"},
  };
  for (const KeyCase& c : cases) ExpectKeys(c);
}

TEST(KeyDecoder, SequencesThePcHasNoKeyForAreDropped) {
  // The unfinished CSI has no final byte to show where it ends, so at the Flush its ESC becomes
  // Esc and the other bytes plain keys.
  const KeyCase cases[] = {
      {"Ctrl-Up",
       "\x1b[1;5A"
       "x",
       "x"},
      {"bracketed paste mark", "\x1b[200~", ""},
      {"keypad Enter in application mode",
       "\x1bOM"
       "x",
       "x"},
      {"unfinished CSI after a pause", "\x1b[1;", "\x1b[1;"},
  };
  for (const KeyCase& c : cases) ExpectKeys(c);
}

TEST(KeyDecoder, UnicodeCharactersAsCodePage437) {
  // For e acute, C3 gives 3 and A9 gives 0x29, so the code point is 3 * 64 + 0x29 = 0xE9, which is
  // byte 0x82 in the code page. In the broken character only C3 is dropped; the letter after it is
  // still decoded.
  const KeyCase cases[] = {
      {"e acute", "\xc3\xa9", "\x82"},
      {"light shade", "\xe2\x96\x91", "\xb0"},
      {"no such glyph",
       "\xe2\x82\xac"
       "a",
       "a"},
      {"lower-half glyph is no key", "\xe2\x98\xba", ""},
      {"stray continuation byte",
       "\x80"
       "a",
       "a"},
      {"broken character",
       "\xc3"
       "a",
       "a"},
      {"cut short by a pause", "\xe2\x96", ""},
  };
  for (const KeyCase& c : cases) ExpectKeys(c);
}

TEST(KeyDecoder, TheTerminalsOwnSequences) {
  const std::vector<KeySequence> extra = {
      {"\x1b[M", ScanCode::kF1},  // a terminal of its own kind
      {"\x08", ScanCode::kLeft},  // not ESC: stays a plain key
  };
  // Without the extra entry, M would count as the final byte of an unknown CSI sequence and give
  // no key.
  ExpectKeys({"its F1", "\x1b[M", Ext(59)}, extra);
  ExpectKeys({"plain key kept", "\x08", "\x08"}, extra);
}

TEST(KeyDecoder, EscWaitsForWhatFollows) {
  KeyDecoder decoder;
  std::string keys;
  decoder.Feed("\x1b", keys);
  EXPECT_EQ("", keys);
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed("[", keys);
  EXPECT_EQ("", keys);
  decoder.Feed("A", keys);
  EXPECT_EQ(Ext(72), keys);
  EXPECT_FALSE(decoder.Pending());
  // "ESC [ 1" may become F1 (ESC [ 1 1 ~) or Home (ESC [ 1 ~).
  keys.clear();
  decoder.Feed("\x1b[1", keys);
  EXPECT_TRUE(decoder.Pending());
  // Home comes out without a Flush, since no known sequence continues ESC [ 1 ~.
  decoder.Feed("~", keys);
  EXPECT_EQ(Ext(71), keys);
}

}  // namespace
