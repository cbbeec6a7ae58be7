// The door configuration (lines 1-4 of the configuration file) and the
// command-line options /B, /D, /L and /N.
#pragma once

// Reads bbsName, the sysop's name, dropFileType and configBaud from the file
// named by configFileName, then ReadDoorOptions. Ends the program itself on a
// missing file, a bad drop-file type or a bad rate (exit code 1).
void ReadDoorConfig();
// Applies the command-line options; every argument is upper-cased first.
void ReadDoorOptions();
