#include "door/session/line_choice.h"

#include <cstdio>
#include <string>
#include <vector>

#include "door/input/fossil.h"
#include "door/session/door_session.h"
#include "door/session/drop_files.h"
#include "platform/devices.h"
#include "platform/line/line_linux.h"
#include "platform/process/program_end.h"
#include "platform/process/run_log.h"
#include "platform/terminal/console.h"

namespace {

using StandardIo = DescriptorsSeen::StandardIo;

// Everything that the choice looks at, gathered once the drop file has been
// read.
struct Seen {
  int handle = -1;          // /H<n>, or -1
  int unfitFd = -1;         // the first descriptor of /H that cannot be the line, or -1
  int dropFileHandle = -1;  // a usable DOOR32.SYS handle, or -1
  PString dropFileHint;     // why DOOR32.SYS names no usable handle; empty otherwise
  std::string port;         // "COM1"
  std::string portDevice;   // "/dev/ttyS0"
  DescriptorsSeen io;       // standard input and output, and sockets elsewhere
};

// Which line a case takes.
enum class Taken {
  kLocal,           // none: a local run
  kHandleOption,    // the /H descriptor
  kDropFileHandle,  // the DOOR32.SYS handle
  kStandardIo,      // standard input and output, as /H0 makes them the line
  kPort,            // the serial device of the drop file's port
  kNone,            // none: FossilInit finds no line and the FOSSIL message ends the run
};

// A session whose leader started less than this before the door began with
// this run: a shell that a BBS started on a new terminal to run the door
// starts it within milliseconds. A BBS that leads the sysop's console has
// waited for a caller, who had to connect and log in, before it runs a door.
constexpr long kSessionOfThisRunMs = 2000;

// The terminal on standard input and output was made for this run of the
// door: the door leads its session, or the session's leader runs the door in
// its own process group and began with this run. Such a terminal is a line
// that the BBS made for the caller, never a sysop's console.
bool MadeForThisRun(const DescriptorsSeen& io) {
  if (io.standardIo != StandardIo::kTerminal) return false;
  if (io.standing == TerminalStanding::kSessionLeader) return true;
  return io.standing == TerminalStanding::kLeadersGroup && io.sessionAgeMs >= 0 &&
         io.sessionAgeMs < kSessionOfThisRunMs;
}

// Why the run has no caller on a line.
std::string LocalRunReason() {
  switch (door.dropFileType) {
    case kDropLocal:
      return "local log-in";
    case kDropDoorSys:
      return "DOOR.SYS line 1 names no port";
    case kDropDorinfo:
      return "DORINFO names no port or no rate";
    case kDropDoor32Sys:
      return "DOOR32.SYS comm type 0";
    default:
      return "no drop file";
  }
}

std::string Seconds(long ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(ms) / 1000);
  return text;
}

// "standard input and output are a terminal (/dev/pts/3)"
std::string StandardIoText(const Seen& s) {
  return "standard input and output are " + s.io.described;
}

// How the terminal on standard input and output stands, as a clause.
std::string Standing(const Seen& s) {
  const DescriptorsSeen& io = s.io;
  const std::string leader = std::to_string(io.sessionLeader);
  switch (io.standing) {
    case TerminalStanding::kNotControlling:
      return "which is not the controlling terminal of the door's session";
    case TerminalStanding::kSessionLeader:
      return "whose session the door leads";
    case TerminalStanding::kOwnJob:
      return "on which the door runs in a process group of its own (" +
             std::to_string(io.processGroup) + ", the session's leader is " + leader +
             "): a shell with job control started it as a job, as at a sysop's prompt";
    case TerminalStanding::kBackground:
      return "on which the door runs in the background";
    case TerminalStanding::kLeadersGroup:
      break;
  }
  if (io.sessionAgeMs < 0)
    return "whose session's leader (" + leader +
           ") runs the door in its own process group, but when that session began cannot be "
           "read";
  if (io.sessionAgeMs < kSessionOfThisRunMs)
    return "whose session's leader (" + leader + ") runs the door in its own process group and " +
           "started " + Seconds(io.sessionAgeMs) + " before it: a shell made to run the door";
  return "whose session's leader (" + leader + ") runs the door in its own process group and " +
         "started " + Seconds(io.sessionAgeMs) +
         " before it: a console that the BBS has led since before this run";
}

// Where the caller is taken to be, for a note: "descriptor 4 (/H4)".
std::string HandleText(const Seen& s) {
  if (s.handle >= 0)
    return "descriptor " + std::to_string(s.handle) + " (/H" + std::to_string(s.handle) + ")";
  return "descriptor " + std::to_string(s.dropFileHandle) + " (DOOR32.SYS line 2)";
}

// What a sysop who gave /H<handle> is told when descriptor `fd` of it cannot
// be the line.
std::string UnfitHandleNote(const Seen& s) {
  const int fd = s.unfitFd;
  // A BBS that runs its doors with standard input on /dev/null (WWIV's exec
  // mode "none" under its daemon) hands the caller over as a socket number.
  if (s.handle == 0 && IsNullDevice(fd))
    return std::string("/H0: standard ") + (fd == 0 ? "input" : "output") +
           " is /dev/null, so the BBS passed no caller on standard input and output; " +
           "give /H and the number of the caller's socket instead (/H%H on most BBSes)";
  return "/H" + std::to_string(s.handle) + " names no terminal, pipe or " +
         "connected stream socket (descriptor " + std::to_string(fd) + ": " + DescriptorKind(fd) +
         "): give the descriptor of the caller's connection, or /H0 for standard input and output";
}

// The caller's line is another descriptor, and standard input and output are
// a terminal that the BBS made for this run: the BBS's own line for the
// caller (WWIV pumps such a terminal to the caller), so nothing of the
// sysop's screen may go there.
std::string NotTheSysopsTerminalNote(const Seen& s) {
  return StandardIoText(s) + ", " + Standing(s) +
         ", which looks like the BBS's line for the caller: the caller is taken to be on " +
         HandleText(s) +
         ", and nothing is drawn on that terminal nor read from it; if the caller is on standard "
         "input and output, give /H0 instead";
}

// Standard input or output look like a caller's but were not taken.
std::string PortOverStandardIoNote(const Seen& s) {
  std::string seen;
  switch (s.io.standardIo) {
    case StandardIo::kNotOne:
      seen = s.io.described + ", not one socket or one terminal";
      break;
    case StandardIo::kNoConversation:
      seen = StandardIoText(s) + ", which cannot carry a conversation";
      break;
    default:
      seen = StandardIoText(s) + ", " + Standing(s);
      break;
  }
  // A shell with job control that the BBS started to run the door leads the
  // door's session once it execs the door.
  const bool execHelps = s.io.standing == TerminalStanding::kOwnJob;
  const bool consoleShown =
      s.io.standing == TerminalStanding::kLeadersGroup && !MadeForThisRun(s.io);
  return seen + "; the caller is taken to be on the drop file's port " + s.port + " (" +
         s.portDevice + ")" +
         (consoleShown ? ", and the sysop's screen is shown on the terminal" : "") +
         ": if the caller is on standard input and output, give /H0" +
         (execHelps ? ", or exec the door in the launch line" : "");
}

// Why a terminal on standard input and output was taken, for the start line.
std::string WhyTerminalTaken(const Seen& s) {
  if (s.io.standing == TerminalStanding::kSessionLeader) return "the door leads its session";
  return "its session's leader (" + std::to_string(s.io.sessionLeader) +
         ") runs the door in its own process group and started " + Seconds(s.io.sessionAgeMs) +
         " before it";
}

// Connected sockets passed on other descriptors while the door takes a serial
// port: a BBS that hands the caller over as a socket and left out /H.
std::string SocketsNote(const Seen& s) {
  const std::vector<int>& fds = s.io.sockets;
  if (fds.empty()) return "";
  std::string start = "the caller is taken to be on the drop file's port " + s.port + " (" +
                      s.portDevice + "), but ";
  if (fds.size() == 1) {
    const std::string fd = std::to_string(fds[0]);
    return start + "a connected socket is open on descriptor " + fd +
           ": if it is the caller's, give /H" + fd + " (/H%H on most BBSes)";
  }
  std::string list;
  for (std::size_t i = 0; i < fds.size(); ++i)
    list += (i == 0 ? "" : i + 1 == fds.size() ? " and " : ", ") + std::to_string(fds[i]);
  return start + "connected sockets are open on descriptors " + list +
         ": if one is the caller's, give /H and its number (/H%H on most BBSes)";
}

// One case of the choice: when it applies, which line it takes, whether the
// sysop's terminal and keyboard stay, why (for the start line) and what the
// sysop is told before the line is opened.
struct LineCase {
  const char* seen;  // what is seen, in words
  bool (*applies)(const Seen&);
  Taken taken;
  bool keepConsole;
  std::string (*why)(const Seen&);                 // the start line's reason; nullptr: none
  std::vector<std::string> (*notes)(const Seen&);  // nullptr: none
};

bool IsTerminal(const Seen& s) {
  return s.io.standardIo == StandardIo::kTerminal;
}

// The table of cases, read from the top: the first that applies is the
// choice. Standard input and output count only when the drop file names a
// caller that the door cannot reach otherwise; a terminal there counts when
// it is the port's own device or was made for this run.
const LineCase kLineCases[] = {
    {"the drop file names a local run (or /L)", [](const Seen&) { return door.localMode; },
     Taken::kLocal, true, nullptr, nullptr},
    {"/H names a descriptor that cannot be the line",
     [](const Seen& s) { return s.handle >= 0 && s.unfitFd >= 0; }, Taken::kHandleOption, true,
     nullptr, [](const Seen& s) { return std::vector<std::string>{UnfitHandleNote(s)}; }},
    {"/H names another descriptor, and standard input and output are a terminal made for this run",
     [](const Seen& s) { return s.handle > 0 && MadeForThisRun(s.io); }, Taken::kHandleOption,
     false,
     [](const Seen&) {
       return std::string(
           "nothing drawn on standard input and output: a terminal made for the run");
     },
     [](const Seen& s) { return std::vector<std::string>{NotTheSysopsTerminalNote(s)}; }},
    {"/H", [](const Seen& s) { return s.handle >= 0; }, Taken::kHandleOption, true, nullptr,
     nullptr},
    {"a DOOR32.SYS handle, and standard input and output are a terminal made for this run",
     [](const Seen& s) { return s.dropFileHandle >= 0 && MadeForThisRun(s.io); },
     Taken::kDropFileHandle, false,
     [](const Seen&) {
       return std::string(
           "nothing drawn on standard input and output: a terminal made for the run");
     },
     [](const Seen& s) { return std::vector<std::string>{NotTheSysopsTerminalNote(s)}; }},
    {"a DOOR32.SYS handle", [](const Seen& s) { return s.dropFileHandle >= 0; },
     Taken::kDropFileHandle, true, nullptr, nullptr},
    {"standard input and output are one connected socket (inetd, socat)",
     [](const Seen& s) { return s.io.standardIo == StandardIo::kSocket; }, Taken::kStandardIo,
     false, [](const Seen&) { return std::string("one connected socket"); }, nullptr},
    {"standard input and output are the terminal that the drop file's port names (a BBS that "
     "getty started on its modem line)",
     [](const Seen& s) { return IsTerminal(s) && s.io.portDevice; }, Taken::kStandardIo, false,
     [](const Seen& s) { return "the terminal is the port's device " + s.portDevice; }, nullptr},
    {"standard input and output are a terminal whose session the door leads (forkpty, socat "
     "pty,setsid,ctty)",
     [](const Seen& s) {
       return IsTerminal(s) && s.io.standing == TerminalStanding::kSessionLeader;
     },
     Taken::kStandardIo, false, WhyTerminalTaken, nullptr},
    {"standard input and output are a terminal whose session's leader runs the door in its own "
     "process group and began with this run (a shell that does not exec the door)",
     [](const Seen& s) { return IsTerminal(s) && MadeForThisRun(s.io); }, Taken::kStandardIo, false,
     WhyTerminalTaken, nullptr},
    {"DOOR32.SYS names no usable handle", [](const Seen& s) { return !s.dropFileHint.empty(); },
     Taken::kNone, true, nullptr,
     [](const Seen& s) { return std::vector<std::string>{PlainLine(s.dropFileHint)}; }},
    {"the drop file's port, while a terminal or socket on standard input or output was not taken",
     [](const Seen& s) { return s.io.standardIo != StandardIo::kNothing; }, Taken::kPort, true,
     nullptr,
     [](const Seen& s) {
       std::vector<std::string> notes{PortOverStandardIoNote(s)};
       if (std::string sockets = SocketsNote(s); !sockets.empty()) notes.push_back(sockets);
       return notes;
     }},
    {"the drop file's port", [](const Seen&) { return true; }, Taken::kPort, true, nullptr,
     [](const Seen& s) {
       std::string sockets = SocketsNote(s);
       return sockets.empty() ? std::vector<std::string>{} : std::vector<std::string>{sockets};
     }},
};

// The case chosen for this run and its reason; nullptr before the choice.
const LineCase* gChosen = nullptr;
std::string gWhy;

// The first descriptor of /H<handle> that cannot be the line, or -1.
int UnfitDescriptor(int handle) {
  if (handle < 0) return -1;
  if (!LineDescriptor(handle)) return handle;
  if (handle == 0 && !LineDescriptor(1)) return 1;  // /H0 writes to standard output
  return -1;
}

Seen Look() {
  Seen s;
  s.handle = LineHandleOption();
  s.unfitFd = UnfitDescriptor(s.handle);
  s.dropFileHandle = door.dropFileHandle;
  s.dropFileHint = DropFileLineHint();
  s.port = "COM" + std::to_string(door.commPort + 1);
  s.portDevice = SerialDevicePath(door.commPort);
  // Standard input and output are looked at only where they may matter:
  // not for a local run, nor for /H0, which names them.
  PlatformDevices& p = Platform();
  if (!door.localMode && s.handle != 0 && p.seeDescriptors) s.io = p.seeDescriptors(s.portDevice);
  return s;
}

}  // namespace

void ChooseCallerLine() {
  door.lineOnStandardIo = false;
  gChosen = nullptr;
  gWhy.clear();
  const Seen seen = Look();
  for (const LineCase& c : kLineCases) {
    if (!c.applies(seen)) continue;
    gChosen = &c;
    if (c.why) gWhy = c.why(seen);
    // Notes come before the line is opened, so that the logs keep them even
    // when the open fails or hangs.
    if (c.notes)
      for (const std::string& note : c.notes(seen)) RunLogNotice(note);
    door.lineOnStandardIo = c.taken == Taken::kStandardIo;
    if (!c.keepConsole) ReleaseLocalConsole();
    if (c.taken == Taken::kLocal) EndLocalRunWithoutSysop();
    return;
  }
}

std::string LineChoice() {
  const std::string port = std::to_string(door.commPort + 1);
  const std::string why = gWhy.empty() ? "" : "; " + gWhy;
  if (door.localMode) return "none, a local run (" + LocalRunReason() + ")";
  int option = LineHandleOption();
  if (option == 0) return std::string(DescriptorKind(0)) + " on standard input and output (/H0)";
  if (option > 0)
    return std::string(DescriptorKind(option)) + " on descriptor " + std::to_string(option) +
           " (/H" + std::to_string(option) + why + ")";
  if (door.lineOnStandardIo)
    return std::string(DescriptorKind(0)) + " on standard input and output (found there: " +
           (door.dropFileType == kDropDoor32Sys ? std::string("DOOR32.SYS names no usable handle")
                                                : "the drop file names COM" + port) +
           ", no /H" + why + ")";
  if (door.dropFileHandle >= 0)
    return std::string(DescriptorKind(door.dropFileHandle)) + " on descriptor " +
           std::to_string(door.dropFileHandle) + " (DOOR32.SYS handle, no /H" + why + ")";
  if (door.dropFileType == kDropDoor32Sys)
    return "none (DOOR32.SYS names no socket or terminal, no /H)";
  return "serial device " + SerialDevicePath(door.commPort) + " (the drop file's port COM" + port +
         ", no /H)";
}

std::vector<std::string> LineCasesSeen() {
  std::vector<std::string> seen;
  for (const LineCase& c : kLineCases) seen.push_back(c.seen);
  return seen;
}

std::string ChosenLineCase() {
  return gChosen ? gChosen->seen : "";
}

void EndLocalRunWithoutSysop() {
  PlatformDevices& p = Platform();
  if (p.terminal || p.keyboard) return;
  // Nobody could see the run or press a key: it would only hold the node
  // until the inactivity limit.
  RunLogEndMessage(
      "A local run needs the sysop's terminal on standard input or output; there is none, so "
      "nobody could see the door or press a key");
  Halt(1);
}
