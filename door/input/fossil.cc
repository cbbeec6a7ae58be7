// Placeholder until the caller's line lands.
#include "door/input/fossil.h"
bool FossilInit() { return false; }
void FossilDeinit() {}
void FossilWrite(const PString&) {}
void FossilReadChar(std::uint8_t& ch) { ch = 0; }
bool FossilDataReady() { return false; }
bool CarrierPresent() { return false; }
bool RemoteKeyReady(std::uint8_t&) { return false; }
void FossilSetDtr() {}
void FossilFlushOutput() {}
void FossilPurgeOutput() {}
std::uint8_t LineControlByte(std::uint16_t) { return 0x23; }
std::uint32_t LineRateFor(std::uint16_t) { return 38400; }
int LineHandleOption() { return -1; }
