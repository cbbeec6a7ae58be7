// The door's own log: addrex.log in the working directory, where BBS doors
// have always kept theirs. It holds the run log's start and end lines, so the
// reason of an end that the caller only saw flash past is there even on a
// machine without a system log.
#pragma once

#include <ctime>
#include <string>

// The log is moved to addrex.log.1 (replacing the one before) when a line
// would take it past this many bytes, and begun anew. When it cannot be moved
// there (a directory planted at that name), it is begun anew in place, with a
// line that says why. Doors turn it over one at a time, under a lock on
// addrex.log.lock beside it (mode 0600: only the door's own user can take
// it); nothing another user does delays a door or the turn-over.
inline constexpr long long kDoorLogLimit = 1024 * 1024;

// Appends `line` with a time stamp and the process id ("2026-12-17 01:50:03
// +0000 addrex[4711]: <line>") in one write, so lines of doors on other nodes never
// mix with it; a write cut short (a full disk) is taken back, so the log holds
// whole lines only. The log is opened once, at the run's first line, and a
// run's later lines go to the same file unless it was removed or turned over.
// A directory the door cannot write to, or anything there but a regular file
// of its own (a symlink, a FIFO, a file with other names), loses the line
// silently; nothing here waits.
void AppendDoorLog(const std::string& line);

// The local time `when` as a line of the log begins ("2026-12-17 01:50:03
// +0000"); empty for a time the C library cannot break down.
std::string DoorLogStamp(std::time_t when);

// Tests: the log's path (empty: no door log at all).
void SetDoorLogPathForTest(const std::string& path);
