// The caller's line on Linux, chosen by what the descriptor is: a serial
// device, an inherited socket, terminal or pipe.
#pragma once

#include "platform/devices.h"

// The LineOpener for the real program.
CallerLine* OpenCallerLine(int handle, int commPort);

// What descriptor `fd` is, for choosing and reporting the line: "socket",
// "terminal", "pipe", "file", or "not open".
const char* DescriptorKind(int fd);
