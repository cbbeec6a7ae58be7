// The start of a run as the sysop reads it afterwards: which line the caller
// is on and why that one, and the system log's start line.
#pragma once

#include <string>

// Tells the run log which descriptors are the caller's line, so that no
// report goes to standard error when that is the caller's line. Called as
// soon as the line is known and again when it is known better.
void NoteCallerLine();
// The run has begun: from here an end before LogRunStart still writes a
// start line, with what is known by then.
void NoteRunBegins();
// The start line: node, caller, drop file and LineChoice.
void LogRunStart();
