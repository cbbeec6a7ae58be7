/*
 * Answers the two informational options, --help and --version, by writing fixed text to a stream
 * that the caller supplies. The arguments are scanned in order and the first match ends the scan,
 * so at most one text is written per call. The boolean result tells the caller whether such an
 * option was found; the function itself neither exits nor keeps any state.
 */
#include "app/gnu_options.h"

#include <cstring>

#ifndef ADDREX_VERSION
// Fallback for a build that does not define the macro. A definition from the build must be a
// quoted string literal too, because the version line below joins it to its neighbours at compile
// time; a bare 1.0 would not compile there.
#define ADDREX_VERSION "1.0"
#endif

// Adjacent literals join into one string, so each line carries its own \n; without it, two lines
// of the help would run together.
const char kGnuHelpText[] =
    "Usage: addrex [OPTION]...\n"
    "A BBS door that shows the caller the e-mail address they have on this BBS.\n"
    "Run it in the directory that holds addrex.cfg; the BBS starts it for one\n"
    "caller on one node. Options may be given in upper or lower case.\n"
    "\n"
    "  /D<path>   directory of the drop file (DOOR.SYS, DORINFO<node>.DEF or\n"
    "             DOOR32.SYS, as addrex.cfg line 3 says); names match in any case;\n"
    "             without DORINFO<node>.DEF the one DORINFO*.DEF there is read\n"
    "  /N<node>   node number, 1-255; names DORINFO<node>.DEF (or DORINFO<node in\n"
    "             hex>.DEF) and overrides the node of DOOR32.SYS\n"
    "  /H<fd>     the caller's line is descriptor <fd>, inherited from the BBS: a\n"
    "             terminal, a pipe or a connected stream socket; /H0 is standard\n"
    "             input and output.\n"
    "             With /H the run is remote whatever the drop file says; a /H that\n"
    "             is not a descriptor number ends the door with exit code 1\n"
    "  /T[0|1]    telnet on the caller's line: telnet commands from the caller are\n"
    "             taken off the input and 0xFF is doubled on output; on by default\n"
    "             when the caller's line is a socket (/T0 turns it off, /T or /T1\n"
    "             on)\n"
    "  /U[0|1|A]  sends code page 437 to the caller as UTF-8 (/U or /U1; default\n"
    "             off); /UA asks the caller's terminal at the start (a probe of\n"
    "             at most a second) and uses UTF-8 only when it answers so\n"
    "  /L         local log-in: no drop file, the sysop types the caller's name\n"
    "  /B<rate>   accepted; has no effect (the drop file's rate is used)\n"
    "  <node>     a number as the first argument: the node of a local log-in\n"
    "  /?         as the first argument: the door's help screen (exit code 1)\n"
    "  --help     this text, then exit\n"
    "  --version  the version, then exit\n"
    "\n"
    "Without /H the drop file picks the line: COM0 (comm type 0) is a local run,\n"
    "which needs the sysop's terminal; DOOR32.SYS hands over its socket or\n"
    "terminal descriptor; a caller named on a port or handle the door cannot have\n"
    "is on standard input and output when they are one socket, the port's own\n"
    "device, or a terminal made for this run (a session the door leads, or one\n"
    "whose leader, a shell that does not exec the door, began it less than 2 s\n"
    "before); otherwise COM1 is the device that addrex.ports beside addrex.cfg\n"
    "names for it (\"COM1 /dev/ttyUSB0\", or with \"rtscts\"), else /dev/ttyS0,\n"
    "with a note on what standard input and output were when they looked like\n"
    "a caller's, and on any socket passed on another descriptor. A terminal made\n"
    "for this run beside another line (/H, a DOOR32.SYS handle) is the BBS's:\n"
    "nothing is drawn on it. A serial port is taken by its UUCP lock file in\n"
    "/var/lock (ADDREX_LOCK_DIR); one another program holds is left alone.\n"
    "Exit codes: 0 normal end, hang-up, inactivity or time up; 1 help screen or a\n"
    "fatal error (the message also goes to standard error); 2-103 a file could\n"
    "not be read; 128 plus the signal when ended by one.\n"
    "Each run leaves a start and an end line in the system log and in addrex.log\n"
    "in the working directory (the reason of every end, and every note).\n"
    "See addrex(1) and /usr/share/doc/addrex/README.md.\n";

// Needs argv[1] to argv[argc - 1] to be valid strings, since strcmp reads each one it reaches.
// Matching is exact and case-sensitive: "--help" counts in any position after the program name,
// while "--HELP" or "--help=x" is passed over.
bool AnswerGnuOption(int argc, const char* const* argv, std::FILE* out) {
  // Starts at 1 to skip the program name; with argc 0 or 1 the loop does not run and the result is
  // false.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      // fputs takes the text literally, so a percent sign added to the help needs no doubling, and
      // it appends no newline.
      std::fputs(kGnuHelpText, out);
      return true;
    }
    // Argument order decides, not the order of these tests: "--version --help" prints only the
    // version.
    if (std::strcmp(argv[i], "--version") == 0) {
      // With the fallback version this writes "addrex 1.0" and a line end.
      std::fputs("addrex " ADDREX_VERSION "\n", out);
      return true;
    }
  }
  // Nothing has been written to out on this path.
  return false;
}
