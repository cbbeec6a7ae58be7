// What a run leaves for the sysop outside the two screens: the message that
// ended the door as one plain line on standard error, and a start and an end
// line in the system log (ident "addrex", so `journalctl -t addrex` shows
// them) and in addrex.log in the working directory. A missing system log or
// an unwritable directory is no error; nothing here waits for long.
#pragma once

#include <string>
#include <string_view>

#include "text/pstring.h"

// Hands one line to the system log at a syslog priority (LOG_INFO, LOG_ERR).
using SystemLogWriter = void (*)(int priority, const std::string& line);

// The descriptors of the caller's line, as soon as they are known (-1: none).
// Standard error is never written while it is the same open file as one of
// them (unless that is a regular file, as with `>log 2>&1`: no caller reads
// it), or the same terminal device; nor while it is the same open file as
// standard input or output and that is a socket, or a terminal that is the
// controlling terminal of the session the door leads (the caller's
// connection in an inetd- or socat-style launch, chosen as the line or not).
void RunLogCallerLine(int readFd, int writeFd);
// The start line: node, caller, drop file, the kind of line and why.
void RunLogStart(const std::string& text);
// Set as a run begins (not for the help screen): `compose` gives the text of
// the start line from what is known at the moment, for a run that ends
// before RunLogStart (an end signal during a wait, a fatal message).
void RunLogPendingStart(std::string (*compose)());
// Called as the program begins to end, before the exit chain releases the
// line: a run that has not written its start line writes it now, so that
// every run leaves both lines.
void RunLogStartIfPending();
// A message that ends the door (a fatal message, a run-time error, a
// time-out): one plain line on standard error, unless standard error is the
// caller's line or the sysop's terminal that shows it already; also the
// reason of the end line. Code page 437 bytes become UTF-8, control bytes go.
// When the last DOS path looked up met a directory that could not be listed,
// the line says which and why.
void RunLogEndMessage(const PString& text);
// A line for the sysop about a run that goes on (the caller's line taken
// from the drop file while standard input or output looked like a caller's):
// on standard error as RunLogEndMessage writes it, and as a "note: " line in
// the system log and addrex.log. It is not the reason of the end line.
void RunLogNotice(const std::string& text);
// The reason of the end line, for an end that is no error (a hang-up).
void RunLogEndReason(const std::string& text);
// Words that the next end message carries in parentheses, on standard error
// and in the end line (where a missing drop file was looked for); filtered
// as LogSafeText.
void RunLogEndDetail(const std::string& text);
// The reason of the end line for an end signal, unless a message gave one:
// "signal <n>". A SIGHUP that a process sent while the caller's line is a
// socket, a pipe or a pseudo-terminal that the BBS handed over says that the
// BBS ended the door (its caller hung up, or it stopped the door); one that
// the kernel sent (`terminalHungUp`) while the caller's line is still there
// is the hang-up of the door's controlling terminal (the sysop's, or one the
// BBS keeps). A hang-up seen on the line itself is no signal end at all.
void RunLogEndSignal(int signal, bool terminalHungUp);
// The end line, once per run: the reason (the last one given) and `code`.
// Nothing when the run neither started nor gave a reason (the help screen).
void RunLogEnd(int code);

// The text as one plain line: code page 437 as UTF-8, control bytes dropped.
std::string PlainLine(const PString& text);
// A file name or other text of the system (UTF-8) as part of one log line:
// valid UTF-8 is kept; control characters (below 0x20, 0x7F, U+0080-U+009F)
// and bytes that are not UTF-8 are written as \xNN, so no name can end the
// line, start another or move a reader's cursor.
std::string LogSafeText(std::string_view text);

// The longest time (ms) that SendSystemLogLine tries again to hand over a
// line while the system log's queue is full.
inline constexpr int kSystemLogPatienceMs = 50;
// Sends one RFC 3164 datagram (facility user) to the system log's socket at
// `socketPath` (/dev/log). A full queue is tried again as it empties for at
// most kSystemLogPatienceMs in all; a log that is missing or stays full loses
// the line and the door goes on.
void SendSystemLogLine(const char* socketPath, int priority, const std::string& line);

// Tests: `writer` replaces the system log (nullptr: the real one) and
// `errorFd` stands for standard error; the run's state starts afresh, and
// there is no door log until SetDoorLogPathForTest gives it a path.
void SetRunLogForTest(SystemLogWriter writer, int errorFd);
