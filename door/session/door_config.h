// The door configuration (lines 1-4 of the configuration file) and the
// command-line options /B, /D, /L, /N, /T and /U.
#pragma once

// Reads bbsName, the sysop's name, dropFileType and configBaud from the file
// named by configFileName, then ReadDoorOptions. Ends the program itself on a
// missing file, a bad drop-file type or a bad rate (exit code 1).
void ReadDoorConfig();
// Applies the command-line options; every argument is upper-cased first.
// /T and /T1 set telnetOption on, /T0 off; /U and /U1 set callerUtf8, /U0
// clears it, /UA clears it and sets callerUtf8Ask (the caller's terminal is
// asked once the line is open); other values of these two are ignored.
void ReadDoorOptions();
// Reads addrex.ports from the directory of configFileName (port_map.h), so
// that SerialDevicePath knows the sysop's devices. A malformed file ends the
// program with a message that names the file and the line (exit code 1); a
// missing one maps no port.
void ReadPortFile();
