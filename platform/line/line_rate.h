// Line rates: the FOSSIL line-control byte and the rate a line is set to for
// a drop-file rate. Pure; shared by the serial layer and the terminal line.
#pragma once

#include <cstdint>

// The FOSSIL line-control byte for function 00h for a rate up to 38400:
// bits 7-5 the rate code, 00011 for 8 data bits, no parity, 1 stop bit.
// 300-19200 have their own code; any other value (0 included) gives 38400.
std::uint8_t LineControlByte(std::uint16_t baudRate);
// The rate a line is actually set to, in bit/s, for a drop file's rate
// `rate`: 57600, 115200, 230400, 460800 and 921600 are set as they are;
// every other rate goes by its low 16 bits, as the FOSSIL layer holds it:
// up to 38400 the rate of LineControlByte, above it 115200 (so 115200 held
// as 49664 still gives 115200).
std::uint32_t LineRateFor(std::uint32_t rate);
