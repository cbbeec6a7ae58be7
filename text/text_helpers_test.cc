/*
 * Pins down the text helpers with fixed examples, along with the 255-byte limit of PString that
 * they rely on. Splitting and number reading run from tables, where a new case is one more row and
 * SCOPED_TRACE tells which row failed. Trimming, case and number output use direct checks at the
 * edges of their ranges.
 */
#include "text/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

TEST(PString, CutsAt255Bytes) {
  std::string long_text(300, 'x');
  PString text(long_text);
  EXPECT_EQ(255u, text.size());
  text += "more";
  EXPECT_EQ(255u, text.size());
  PString almost(std::string(254, 'a'));
  // 254 bytes plus CR makes 255, so LF no longer fits. An append that is too long is cut, not
  // refused as a whole.
  almost += "\r\n";  // the line end is cut: only CR fits
  EXPECT_EQ(255u, almost.size());
  EXPECT_EQ('\r', almost.back());
  EXPECT_EQ(255u, (almost + 'z').size());
}

struct SplitCase {
  const char* name;
  const char* text;
  const char* first;
  const char* rest;
};
constexpr SplitCase kSplitCases[] = {
    {"empty", "", "", ""},
    {"separator absent", "JOHN", "JOHN", ""},
    {"separator first", " SMITH", "", "SMITH"},
    {"two spaces", "JOHN  SMITH", "JOHN", " SMITH"},
    {"three words", "MARY ANN SMITH", "MARY", "ANN SMITH"},
};

TEST(SplitFirstWord, Table) {
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(c.name);
    PString text(c.text);
    // This call has to come before the check on `rest`, because it is what shortens `text`.
    EXPECT_EQ(c.first, SplitFirstWord(' ', text).str());
    EXPECT_EQ(c.rest, text.str());
  }
}

TEST(Trim, SpacesOnlyNotTabs) {
  EXPECT_EQ("", Trim(" ").str());
  EXPECT_EQ("", Trim("    ").str());
  EXPECT_EQ("", Trim("").str());
  EXPECT_EQ("", TrimLeft("  ").str());
  EXPECT_EQ("", TrimRight("  ").str());
  EXPECT_EQ("a  b", Trim("  a  b  ").str());
  // Tabs count as text: trimming removes the spaces outside them and stops there.
  EXPECT_EQ("\ta\t", Trim(" \ta\t ").str());
  EXPECT_EQ("a  ", TrimLeft("  a  ").str());
  EXPECT_EQ("  a", TrimRight("  a  ").str());
}

TEST(Case, AsciiLettersOnly) {
  EXPECT_EQ("JOHN SMITH 1!", UpperCase("john Smith 1!").str());
  EXPECT_EQ("john smith 1!", LowerCase("JOHN Smith 1!").str());
  // Bytes above 127 must come back unchanged, even where the code page holds accented letters.
  EXPECT_EQ("\x80\x81\x9a\xa5", UpperCase("\x80\x81\x9a\xa5").str());
  EXPECT_EQ("\x80\x8e\x9a\xa5", LowerCase("\x80\x8e\x9a\xa5").str());
  EXPECT_EQ('a', LowerChar('A'));
  // '[' follows 'Z' and '@' precedes 'A', so these two catch a range that is one too wide.
  EXPECT_EQ('[', LowerChar('['));
  EXPECT_EQ('@', LowerChar('@'));
}

TEST(NumberToText, Boundaries) {
  EXPECT_EQ("-1", IntToText(-1).str());
  EXPECT_EQ("0", IntToText(0).str());
  EXPECT_EQ("-32768", IntToText(-32768).str());
  EXPECT_EQ("32767", IntToText(32767).str());
  EXPECT_EQ("65535", WordToText(65535).str());
  EXPECT_EQ("0", WordToText(0).str());
}

struct NumberCase {
  const char* text;
  bool ok;
  int value;
  int failPosition;
};
// A failing row expects value 0 and a position counted from 1. In "$123456789" the "$" is position
// 1, so the ninth digit, one too many, is at 10. In "$000000001" the zeros don't count towards the
// eight. The lowest value is written as -2147483647 - 1 because 2147483648 doesn't fit a 32-bit
// int.
constexpr NumberCase kNumberCases[] = {
    {" 2400", true, 2400, 0},
    {"2400 ", false, 0, 5},
    {"24x", false, 0, 3},
    {"$FF", true, 255, 0},
    {"$ff", true, 255, 0},
    {"-12", true, -12, 0},
    {"+7", true, 7, 0},
    {"0", true, 0, 0},
    {"", false, 0, 1},
    {"   ", false, 0, 4},
    {"-", false, 0, 2},
    {"$", false, 0, 2},
    {"$G", false, 0, 2},
    {"-$10", true, -16, 0},
    {"$7FFFFFFF", true, 2147483647, 0},
    {"$FFFFFFFF", true, -1, 0},
    {"$000000001", true, 1, 0},
    {"$123456789", false, 0, 10},
    {"2147483647", true, 2147483647, 0},
    {"2147483648", false, 0, 10},
    {"-2147483648", true, -2147483647 - 1, 0},
    {"-2147483649", false, 0, 11},
    {"99999999999999999999", false, 0, 10},
    {"1 2", false, 0, 2},
    {"\t1", false, 0, 1},
};

TEST(TextToNumber, Table) {
  for (const NumberCase& c : kNumberCases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    NumberResult r = TextToNumber(c.text);
    EXPECT_EQ(c.ok, r.ok);
    // The value is checked on failing rows too, so digits read before the failure must not leak
    // out: "24x" gives 0, not 24.
    EXPECT_EQ(c.value, r.value);
    EXPECT_EQ(c.failPosition, r.failPosition);
  }
}
