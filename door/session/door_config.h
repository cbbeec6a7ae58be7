// The door configuration (lines 1-4 of the configuration file) and the
// command-line options /B, /D, /L, /N, /T and /U.
#pragma once

#include "text/pstring.h"

// Reads bbsName, the sysop's name, dropFileType and configBaud from the file
// named by configFileName, then ReadDoorOptions. Ends the program itself on a
// missing file, a bad drop-file type or a bad rate (exit code 1).
void ReadDoorConfig();
// Applies the command-line options; every argument is upper-cased first.
// /T and /T1 set telnetOption on, /T0 off; /U and /U1 set callerUtf8, /U0
// clears it, /UA clears it and sets callerUtf8Ask (the caller's terminal is
// asked once the line is open); other values of these two are ignored.
void ReadDoorOptions();
// The drop-file directory in the case the /D option gave it, ending in a
// backslash: dropFilePath before it was upper-cased, so that a folder that
// does not exist is looked for, and named in the logs, as the sysop wrote
// it. dropFilePath itself when it was set otherwise.
PString DropFileDirAsWritten();
