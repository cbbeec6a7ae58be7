// Placeholder until the caller's line lands.
#include "platform/line_linux.h"
CallerLine* OpenCallerLine(int, int) { return nullptr; }
