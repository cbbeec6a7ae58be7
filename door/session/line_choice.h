// Which line the caller is on, decided once the drop file has been read.
#pragma once

// Decides the caller's line of a remote run (a local run has none):
// - /H names it, whatever the drop file says; a /H descriptor that cannot
//   carry a conversation (not passed to the door, a datagram or listening
//   socket, a file) gets a hint as a notice (standard error and the logs),
//   and FossilInit then refuses it; /H0 on /dev/null is told that the BBS
//   passed no caller there.
// - Else a DOOR32.SYS handle that is an open socket or terminal.
// - Else, when standard input and output are the caller's line by what they
//   are (a socket, or a terminal made for the door's run), they are
//   the line as with /H0 (lineOnStandardIo); the sysop's terminal and
//   keyboard on them are given up. No serial device is opened then.
// - Else the drop file's port names the serial device; a DOOR32.SYS without
//   a usable handle gets its hint, and FossilInit finds no line. When a
//   terminal or socket on standard input or output was not taken, a notice
//   (standard error, system log, addrex.log) says what it is, why it was not
//   taken and what to give.
// A local run goes to EndLocalRunWithoutSysop.
void ChooseCallerLine();
// Ends a local run at once with exit code 1 and a message when there is
// neither a sysop's terminal to show it on nor a keyboard to read.
void EndLocalRunWithoutSysop();
