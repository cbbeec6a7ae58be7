// Placeholder until the status bar lands.
#include "door/input/status_bar.h"
void DrawStatusBar() {}
void WriteScreenCells(std::uint8_t, std::uint8_t, const PString&, std::uint8_t, std::uint8_t) {}
Elapsed ElapsedTime(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                    std::int32_t) {
  return {};
}
std::uint16_t MinutesUsed() { return 0; }
std::int16_t MinutesRemaining() { return 0; }
PString MinutesField(std::int16_t) { return PString(); }
