// Line rates: the FOSSIL line-control byte and the rate a line is set to for
// a drop-file rate. Pure; shared by the serial layer and the terminal line.
#pragma once

#include <cstdint>

// The FOSSIL line-control byte for function 00h for a rate up to 38400:
// bits 7-5 the rate code, 00011 for 8 data bits, no parity, 1 stop bit.
// 300-19200 have their own code; any other value (0 included) gives 38400.
std::uint8_t LineControlByte(std::uint16_t baudRate);
// The rate a line is actually set to, in bit/s: up to 38400 the rate of
// LineControlByte, then 57600 for exactly 57600, else 115200 (so a drop
// file's 115200, held as its low 16 bits 49664, gives 115200).
std::uint32_t LineRateFor(std::uint16_t baudRate);
