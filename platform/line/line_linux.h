// The caller's line on Linux, chosen by what the descriptor is: a serial
// device, an inherited socket, terminal or pipe.
#pragma once

#include <string>

#include "platform/devices.h"

// The LineOpener for the real program. A handle (/H, a DOOR32.SYS handle)
// is opened only when LineDescriptor holds for it (for 0: for 0 and 1).
CallerLine* OpenCallerLine(int handle, int commPort);

// From now on only descriptors that the door was started with count as
// passed to it, so that none of its own (the sysop's terminal opened again,
// a file being read) is ever taken for the line. The program calls it first.
// A descriptor passed through exec has close-on-exec clear; every descriptor
// the door opens itself must be opened close-on-exec (all are), which is
// what tells them apart.
void NoteInheritedDescriptors();
// Tests: every open descriptor counts as passed again, as before
// NoteInheritedDescriptors.
void ForgetInheritedDescriptors();

// What descriptor `fd` is, for choosing and reporting the line: "socket" (a
// connected stream socket), "datagram socket", "packet socket", "listening
// socket", "unconnected socket", "terminal", "pipe", "file", "not open", or
// "not passed to the door" (opened by the door itself after the start). Once
// NoteInheritedDescriptors has run, the kind of a descriptor the door was
// started with is looked at once and kept: the door changes none of them
// before it releases its line at the end.
const char* DescriptorKind(int fd);
// True when `fd` can carry a conversation with the caller: a terminal, a
// pipe or a connected stream socket that the door was started with.
bool LineDescriptor(int fd);
// True when `fd` is the null device (/dev/null): a BBS that passed nothing.
bool IsNullDevice(int fd);
// The device of serial port `commPort` (0-based): "/dev/ttyS<commPort>";
// "" for a port below 0 (none). Every open of a port's device and every
// comparison with it goes through here.
std::string SerialDevicePath(int commPort);
// What standard input and output are and how a terminal there stands to the
// door's session, and which connected stream sockets the door was started
// with on other descriptors; `portDevice` is the device path of the drop
// file's port, compared with a terminal there by device number (never
// opened). The PlatformDevices::seeDescriptors of the real program.
DescriptorsSeen SeeDescriptors(const std::string& portDevice);
// How terminal `fd` stands to the door's session.
TerminalStanding StandingOnTerminal(int fd);
// True when terminal `fd` is the controlling terminal of the door's session
// and may be the caller's: the door leads the session, or it runs in the
// leader's own process group in the foreground (kSessionLeader or
// kLeadersGroup). A sysop's interactive shell gives each job a process group
// of its own, so a door started at a sysop's prompt is never on it.
bool ControllingTerminalOfOwnSession(int fd);
