// The sysop's terminal and keyboard on Linux.
#pragma once

#include "platform/devices.h"

// The presenter for standard output when it is a terminal (raw mode, code
// page 437 glyphs, sixteen colours); nullptr when it is not (headless).
Terminal* OpenLocalTerminal();
// The keyboard on standard input when it is a terminal; nullptr otherwise.
Keyboard* OpenLocalKeyboard();
