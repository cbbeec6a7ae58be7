// The status bar on local row 25 and the caller's time accounting.
#pragma once

#include <cstdint>

#include "text/pstring.h"

// Draws the bar (the fixed parts while statusBarStale) and ends the session
// when the caller's time is up.
void DrawStatusBar();
// Writes the text into screen memory from (column, row), 1-based, without
// clipping at the right edge; cells past the end of the screen are dropped.
void WriteScreenCells(std::uint8_t column, std::uint8_t row, const PString& text,
                      std::uint8_t foreground, std::uint8_t background);
struct Elapsed {
  std::int16_t hours = 0, minutes = 0, seconds = 0;
};
Elapsed ElapsedTime(std::int32_t laterHour, std::int32_t laterMinute, std::int32_t laterSecond,
                    std::int32_t earlierHour, std::int32_t earlierMinute,
                    std::int32_t earlierSecond);
std::uint16_t MinutesUsed();
std::int16_t MinutesRemaining();
// The seven-character minutes field for `m`, or empty when m is outside 0-999.
PString MinutesField(std::int16_t m);
