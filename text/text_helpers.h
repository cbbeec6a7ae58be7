// Pure helpers on PStrings: trimming, splitting, case, numbers to text and the
// one reader of numbers in texts. A "space" is byte 32 only; a "letter" is an
// ASCII letter only, so code page 437 bytes 128-255 never change case.
#pragma once

#include <cstdint>

#include "text/pstring.h"

// Returns the text before the first `separator` and leaves in `text` what
// follows it (the separator is dropped). Without a separator: returns the
// whole text and leaves `text` empty.
PString SplitFirstWord(char separator, PString& text);

PString TrimLeft(PString text);   // without leading spaces
PString TrimRight(PString text);  // without trailing spaces
PString Trim(PString text);       // TrimLeft, then TrimRight

PString UpperCase(PString text);  // a-z to A-Z, every other byte unchanged
char LowerChar(char c);           // A-Z to a-z, every other byte unchanged
PString LowerCase(PString text);  // A-Z to a-z, every other byte unchanged
// The text without its control bytes (below 0x20, and 0x7F): what a name
// shows, so that it never moves a cursor or sends a terminal a command.
PString WithoutControlBytes(const PString& text);

PString IntToText(std::int16_t value);    // decimal, "-" when negative
PString WordToText(std::uint16_t value);  // decimal, never a sign

// Result of TextToNumber: `value` is 0 and `failPosition` the 1-based position
// at which reading stopped when `ok` is false; `failPosition` is 0 on success.
struct NumberResult {
  std::int32_t value = 0;
  bool ok = false;
  int failPosition = 0;
};

// Reads leading spaces, an optional sign, then decimal digits (signed 32-bit
// range) or "$" and one to eight significant hexadecimal digits. Anything
// else, trailing spaces included, fails.
NumberResult TextToNumber(const PString& text);
