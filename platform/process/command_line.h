// The program's arguments as DOS gives them: the command line split at runs
// of bytes 0 to 32, counted from 1.
#pragma once

#include "text/pstring.h"

void SetCommandLine(int argc, const char* const* argv);
int ParamCount();
// Argument `n` (1-based), cut at 255 bytes; empty when there are fewer.
PString ParamStr(int n);
