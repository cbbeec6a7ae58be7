// Which line the caller is on, decided once the drop file has been read.
#pragma once

#include <string>
#include <vector>

// Decides the caller's line from one table of cases (line_choice.cc), read
// from the top; the first case that applies is the choice:
// - a local run has none (EndLocalRunWithoutSysop);
// - /H names it, whatever the drop file says; a /H descriptor that cannot
//   carry a conversation gets a note, and FossilInit then refuses it;
// - else a DOOR32.SYS handle that is an open socket or terminal;
// - with either of those, a terminal on standard input and output that was
//   made for this run (the BBS's own line for the caller, as WWIV's STDIO
//   mode makes it) is given up: nothing is drawn there, and a note says so;
// - else standard input and output, as /H0 makes them the line
//   (lineOnStandardIo), when they are one connected socket, the terminal
//   that the drop file's port names, or a terminal made for this run: the
//   door leads its session, or the session's leader runs the door in its own
//   process group and began with this run. The sysop's terminal and
//   keyboard are given up;
// - else a DOOR32.SYS without a usable handle has no line (a note says what
//   to give; FossilInit finds none);
// - else the drop file's port names the serial device. A terminal or socket
//   on standard input or output that was not taken, and connected sockets
//   passed on other descriptors, are each named in a note (standard error,
//   system log, addrex.log) before the device is opened.
void ChooseCallerLine();
// The kind of line and why it was chosen, as one plain phrase:
// "socket on descriptor 3 (/H3)", "serial device /dev/ttyS0 (the drop
// file's port COM1, no /H)", "terminal on standard input and output (found
// there: the drop file names COM1, no /H; the door leads its session)",
// "none, a local run (DOOR.SYS line 1 names no port)".
std::string LineChoice();
// What each case of the table sees, in its order; and the one that the last
// ChooseCallerLine chose ("" before any).
std::vector<std::string> LineCasesSeen();
std::string ChosenLineCase();
// Ends a local run at once with exit code 1 and a message when there is
// neither a sysop's terminal to show it on nor a keyboard to read.
void EndLocalRunWithoutSysop();
