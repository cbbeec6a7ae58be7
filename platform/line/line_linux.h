// The caller's line on Linux, chosen by what the descriptor is: a serial
// device, an inherited socket, terminal or pipe.
#pragma once

#include "platform/devices.h"

// The LineOpener for the real program. A handle (/H, a DOOR32.SYS handle)
// is opened only when LineDescriptor holds for it (for 0: for 0 and 1).
CallerLine* OpenCallerLine(int handle, int commPort);

// Notes which descriptors are open now. The program calls it first, before
// it opens any descriptor of its own, so that none of those (the sysop's
// terminal opened again, a file being read) is ever taken for the line.
void NoteInheritedDescriptors();
// Tests: every open descriptor counts as passed again, as before
// NoteInheritedDescriptors.
void ForgetInheritedDescriptors();

// What descriptor `fd` is, for choosing and reporting the line: "socket" (a
// connected stream socket), "datagram socket", "packet socket", "listening
// socket", "unconnected socket", "terminal", "pipe", "file", "not open", or
// "not passed to the door" (opened by the door itself after the start).
const char* DescriptorKind(int fd);
// True when `fd` can carry a conversation with the caller: a terminal, a
// pipe or a connected stream socket that the door was started with.
bool LineDescriptor(int fd);
// True when standard input and output are, by what they are, the line of a
// caller: one connected stream socket (an inetd- or socat-style launch), or
// one terminal that is the controlling terminal of a session this process
// leads (a pseudo-terminal made for the door, as forkpty, telnetd and socat's
// setsid,ctty do). A door started from a shell, or on a serial port's
// log-in, does not lead its session.
bool StandardIoIsCallersLine();
// True when terminal `fd` is the controlling terminal of a session that this
// process leads: the BBS made it for the door. A sysop's terminal is the
// controlling terminal of the shell's session instead.
bool ControllingTerminalOfOwnSession(int fd);
