// The session's life cycle: defaults, start-up, the exit handler and the
// door's one error exit.
#pragma once

#include "text/pstring.h"

// Defaults and multitasker detection; runs before the application's code.
void DoorInitDefaults();
// Brings the session up: configuration, options, drop file or local log-in,
// the caller's line, colours, status bar, inactivity clock.
void DoorStart();
// Runs on every end after DoorStart: resets and drains (or purges) the
// caller's line, releases it, restores the local cursor and colours and puts
// the previous exit routine back.
void DoorExitHandler();
// Light red, an empty line, the message (local screen; nothing to the caller;
// also standard error and the system log), two rounds of tones, one second's
// wait, exit code 1.
[[noreturn]] void DoorFatal(const PString& message);
// The normal underline cursor.
void RestoreCursor();
