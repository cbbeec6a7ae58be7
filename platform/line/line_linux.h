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
// True when standard input and output are, by what they are, the line of a
// caller: one connected stream socket (an inetd- or socat-style launch), or
// one terminal that ControllingTerminalOfOwnSession holds for. When they are
// not, `whyNot` says what they are and why they are not taken, as a phrase
// that begins "standard input"; it stays empty when neither of them is a
// terminal or a socket (nothing there could have been the caller's).
bool StandardIoIsCallersLine(std::string& whyNot);
// How terminal `fd` stands to the door's session.
enum class TerminalStanding {
  kNotControlling,  // not the controlling terminal of the door's session
  kSessionLeader,   // the door leads the session: the BBS made the terminal
                    // for it (forkpty, telnetd, socat's pty,setsid,ctty)
  kLeadersGroup,    // the leader started the door without job control, in
                    // its own process group in the foreground: a shell that
                    // does not exec the door (sh -c 'cd dir && addrex'), or a
                    // BBS or log-in program that leads the caller's session
  kOwnJob,          // the door runs in a process group of its own: a shell
                    // with job control (a sysop's prompt) started it as a job
  kBackground,      // in the leader's process group, not in the foreground
};
TerminalStanding StandingOnTerminal(int fd);
// True when terminal `fd` is the controlling terminal of the door's session
// and was made for the door's run: the door leads the session, or it runs in
// the leader's own process group in the foreground (kSessionLeader or
// kLeadersGroup). A sysop's interactive shell gives each job a process group
// of its own, so a door started at a sysop's prompt is never on it.
bool ControllingTerminalOfOwnSession(int fd);
