/*
 * Checks the control byte and the line rate against one table of drop-file rates, which a single
 * test walks row by row.
 */
#include "platform/line/line_rate.h"

#include <gtest/gtest.h>

struct RateCase {
  const char* name;
  std::uint32_t baudRate;    // the drop file's rate
  std::uint8_t controlByte;  // for rates up to 38400
  std::uint32_t rate;
};
// The rows from 230400 to 921600 fail if the rate is cut to 16 bits too early: 230400 would become
// 33792 and give 38400.
constexpr RateCase kRateCases[] = {
    {"0 is 38400", 0, 0x23, 38400},
    {"300", 300, 0x43, 300},
    {"600", 600, 0x63, 600},
    {"1200", 1200, 0x83, 1200},
    {"2400", 2400, 0xA3, 2400},
    {"4800", 4800, 0xC3, 4800},
    {"9600", 9600, 0xE3, 9600},
    {"14400 is 38400", 14400, 0x23, 38400},
    {"19200 has its own code", 19200, 0x03, 19200},
    {"28800 is 38400", 28800, 0x23, 38400},
    {"38400", 38400, 0x23, 38400},
    {"38401 is 115200", 38401, 0, 115200},
    {"57600", 57600, 0, 57600},
    {"115200 held as 49664", 49664, 0, 115200},
    {"65535 is 115200", 65535, 0, 115200},
    {"115200 itself", 115200, 0, 115200},
    {"230400", 230400, 0, 230400},
    {"460800", 460800, 0, 460800},
    {"921600", 921600, 0, 921600},
    {"76800 by its low 16 bits (11264) is 38400", 76800, 0, 38400},
    {"131072 by its low 16 bits (0) is 38400", 131072, 0, 38400},
};

TEST(LineRate, ControlByteAndRate) {
  for (const RateCase& c : kRateCases) {
    SCOPED_TRACE(c.name);
    // Above 38400 the byte falls to the default 0x23, not the 0 those rows hold as a filler.
    if (c.baudRate <= 38400) {
      EXPECT_EQ(c.controlByte, LineControlByte(static_cast<std::uint16_t>(c.baudRate)));
    }
    // Passed uncast, so that LineRateFor does the narrowing itself.
    EXPECT_EQ(c.rate, LineRateFor(c.baudRate));
  }
}
