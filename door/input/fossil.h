// The caller's line: the ten operations of the door's serial layer, on a
// serial device, an inherited socket or terminal (/H<n>), or standard input
// and output (/H0).
#pragma once

#include <cstdint>

#include "platform/line/line_rate.h"  // LineControlByte, LineRateFor
#include "text/pstring.h"

// Opens the line for commPort (or the /H handle) at baudRate; false when it
// cannot be had, and then nothing else has happened. With telnet on for the
// line, the first bytes queued are IAC WILL ECHO and IAC WILL SGA.
bool FossilInit();
// Releases the line without dropping the caller.
void FossilDeinit();
void FossilWrite(const PString& text);  // queued, in order
void FossilReadChar(std::uint8_t& ch);  // 0 when none waits; never waits
bool FossilDataReady();
bool CarrierPresent();
// True and `ch` set when a byte waited; `ch` unchanged otherwise.
bool RemoteKeyReady(std::uint8_t& ch);
void FossilSetDtr();  // ends the call
void FossilFlushOutput();
void FossilPurgeOutput();
// On a telnet line: queues what gives the client back the modes it agreed to
// for the door (IAC WONT ECHO, IAC WONT SGA), for the end of a call that the
// caller goes on with at the BBS.
void FossilGiveBackTelnetModes();

// The descriptor named by a /H<n> argument, or -1 when there is none.
int LineHandleOption();
// The first /H argument that names no descriptor (empty, not a number,
// negative, too large: "/H", "/HABC", "/H-1"), upper-cased; empty when there
// is none.
PString MalformedLineHandleOption();
// The caller's line descriptor: the /H option, else 0 when the line was found
// on standard input and output, else the drop file's handle (dropFileHandle);
// -1 when commPort names the device.
int CallerLineHandle();
