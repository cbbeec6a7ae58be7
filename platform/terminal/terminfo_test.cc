/*
 * Checks WithoutPadding against a table of capability strings, with no terminfo entry loaded
 * because the function works on the text alone.
 */
#include "platform/terminal/terminfo.h"

#include <gtest/gtest.h>

namespace {

// Padding as the vt100 entry writes it, and texts that only look like it.
TEST(Terminfo, PaddingIsTakenOut) {
  struct Case {
    const char* name;
    const char* capability;
    const char* without;
  };
  const Case cases[] = {
      {"cup of vt100", "\x1b[%i%p1%d;%p2%dH$<5>", "\x1b[%i%p1%d;%p2%dH"},
      {"clear of vt100", "\x1b[H\x1b[J$<50>", "\x1b[H\x1b[J"},
      {"padding in the middle", "\x1b[1m$<2>\x1b[m", "\x1b[1m\x1b[m"},
      {"proportional and mandatory", "a$<2.5*/>b", "ab"},
      {"no padding", "\x1b[0m", "\x1b[0m"},
      {"a dollar alone", "$5", "$5"},
      {"not a delay", "$<x>", "$<x>"},
      {"empty delay", "$<>", "$<>"},
      {"unclosed", "$<5", "$<5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The std::string result makes this a comparison of contents, though c.without is a char
    // pointer; a mismatch does not stop the later cases.
    EXPECT_EQ(c.without, WithoutPadding(c.capability));
  }
}

}  // namespace
