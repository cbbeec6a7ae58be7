// The drop files that the BBS leaves: DOOR.SYS, DORINFO<node>.DEF and
// DOOR32.SYS.
#pragma once

#include <string>

#include "text/pstring.h"

// Reads the drop file that dropFileType names, or runs the local log-in;
// then converts commPort to 0-based, upper-cases the name fields, turns
// node 0 into 1 and chooses the caller's line (ChooseCallerLine). A missing
// file ends the program through DoorFatal.
void ReadDropFile();
void ReadDoorSys();
// DORINFO<node>.DEF, or DORINFO<node in hexadecimal>.DEF when that is the one
// there (nodes 10-255), or else the one DORINFO*.DEF in the drop-file
// directory when it holds exactly one.
void ReadDorinfo();
// DOOR32.SYS: the caller's name (line 6, or the alias on line 7), minutes
// left, emulation and node; the line from the comm type and handle.
void ReadDoor32Sys();
// The DOS name of the drop file that was read, its folders as /D gave them
// (empty for the local log-in).
PString DropFileRead();
// The Linux path it was opened at; empty until it is open.
std::string DropFilePath();
// The Linux path, from the root, of the first drop file that the door tried
// and could not open; empty when none failed.
std::string DropFileTried();
// How far ReadDropFile has come: not begun, reading the drop file (or at the
// local log-in), or done with it and with the choice of the caller's line.
enum class DropFileProgress { kNotBegun, kReading, kDone };
DropFileProgress DropFileReading();
// As before ReadDropFile: nothing read, nothing begun.
void ForgetDropFile();
// Why the drop file's own line cannot be had, as a hint for the sysop
// (a DOOR32.SYS that names no usable handle); empty when there is none.
PString DropFileLineHint();
