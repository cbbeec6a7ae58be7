#include "platform/line/line_rate.h"

std::uint8_t LineControlByte(std::uint16_t baudRate) {
  switch (baudRate) {
    case 300:
      return 0x43;
    case 600:
      return 0x63;
    case 1200:
      return 0x83;
    case 2400:
      return 0xA3;
    case 4800:
      return 0xC3;
    case 9600:
      return 0xE3;
    case 19200:
      return 0x03;
    default:
      return 0x23;  // 38400
  }
}

std::uint32_t LineRateFor(std::uint32_t rate) {
  // The rates of modems' computer sides and of USB adapters above 38400.
  switch (rate) {
    case 57600:
    case 115200:
    case 230400:
    case 460800:
    case 921600:
      return rate;
    default:
      break;
  }
  const auto baudRate = static_cast<std::uint16_t>(rate);
  if (baudRate <= 38400) {
    // Indexed by the rate code in bits 7-5.
    static constexpr std::uint32_t kRateOfCode[8] = {19200, 38400, 300,  600,
                                                     1200,  2400,  4800, 9600};
    return kRateOfCode[LineControlByte(baudRate) >> 5];
  }
  // Above 38400 the FOSSIL's extended codes: 82h is 57600, 84h is 115200.
  return baudRate == 57600 ? 57600 : 115200;
}
