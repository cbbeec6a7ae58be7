// What a run leaves for the sysop outside the two screens: the message that
// ended the door as one plain line on standard error, and a start and an end
// line in the system log (ident "addrex", so `journalctl -t addrex` shows
// them) and in addrex.log in the working directory. A missing system log or
// an unwritable directory is no error; nothing here waits for long.
#pragma once

#include <string>

#include "text/pstring.h"

// Hands one line to the system log at a syslog priority (LOG_INFO, LOG_ERR).
using SystemLogWriter = void (*)(int priority, const std::string& line);

// The descriptors of the caller's line, as soon as they are known (-1: none).
// Standard error is never written while it is the same open file as one of
// them, or the same terminal device; nor while it is the same open file as
// standard input or output and that is a socket, or a terminal that is the
// controlling terminal of the session the door leads (the caller's
// connection in an inetd- or socat-style launch, chosen as the line or not).
void RunLogCallerLine(int readFd, int writeFd);
// The start line: node, caller, drop file, the kind of line and why.
void RunLogStart(const std::string& text);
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
// The end line, once per run: the reason (the last one given) and `code`.
// Nothing when the run neither started nor gave a reason (the help screen).
void RunLogEnd(int code);

// The text as one plain line: code page 437 as UTF-8, control bytes dropped.
std::string PlainLine(const PString& text);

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
