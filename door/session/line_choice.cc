#include "door/session/line_choice.h"

#include <string>

#include "door/input/fossil.h"
#include "door/session/door_session.h"
#include "door/session/drop_files.h"
#include "platform/devices.h"
#include "platform/line/line_linux.h"
#include "platform/line/port_map.h"
#include "platform/process/program_end.h"
#include "platform/process/run_log.h"
#include "platform/terminal/console.h"

namespace {

// The first descriptor of /H<handle> that cannot be the line, or -1.
int UnfitDescriptor(int handle) {
  if (!LineDescriptor(handle)) return handle;
  if (handle == 0 && !LineDescriptor(1)) return 1;  // /H0 writes to standard output
  return -1;
}

// What a sysop who gave /H<handle> is told when descriptor `fd` of it cannot
// be the line.
std::string UnfitHandleHint(int handle, int fd) {
  // A BBS that runs its doors with standard input on /dev/null (WWIV's exec
  // mode "none" under its daemon) hands the caller over as a socket number.
  if (handle == 0 && IsNullDevice(fd))
    return std::string("/H0: standard ") + (fd == 0 ? "input" : "output") +
           " is /dev/null, so the BBS passed no caller on standard input and output; " +
           "give /H and the number of the caller's socket instead (/H%H on most BBSes)";
  return "/H" + std::to_string(handle) + " names no terminal, pipe or " +
         "connected stream socket (descriptor " + std::to_string(fd) + ": " + DescriptorKind(fd) +
         "): give the descriptor of the caller's connection, or /H0 for standard input and output";
}

}  // namespace

void ChooseCallerLine() {
  door.lineOnStandardIo = false;
  if (door.localMode) {
    EndLocalRunWithoutSysop();
    return;
  }

  if (int handle = LineHandleOption(); handle >= 0) {
    // FossilInit then refuses the line, and its message ends the run: the
    // hint is a note of its own, so that the logs keep it too.
    if (int fd = UnfitDescriptor(handle); fd >= 0) RunLogNotice(UnfitHandleHint(handle, fd));
    return;
  }
  if (door.dropFileHandle >= 0) return;

  // The drop file names a caller on a port or a handle the door cannot have.
  // A BBS that runs its doors on a pseudo-terminal or a socket of the call
  // writes a placeholder there (COM1:, handle -1): the caller is on standard
  // input and output, and a serial device of that name is someone else's.
  PlatformDevices& p = Platform();
  std::string whyNot;
  if (p.standardIoIsCallersLine && p.standardIoIsCallersLine(whyNot)) {
    door.lineOnStandardIo = true;
    ReleaseLocalConsole();
    return;
  }
  if (PString hint = DropFileLineHint(); !hint.empty()) {
    RunLogEndMessage(hint);
    return;
  }
  // The drop file's serial device it is. A terminal or socket on standard
  // input or output that was not taken may be the caller's all the same (a
  // launch line that starts the door as a job of its own): the sysop is told
  // what was seen there before the device is opened.
  if (!whyNot.empty()) {
    const std::string port = std::to_string(door.commPort + 1);
    RunLogNotice(whyNot + "; the caller is taken to be on the drop file's port COM" + port + " (" +
                 LogSafeText(SerialDevicePath(door.commPort)) +
                 "): if the caller is on standard input and output, give /H0, or exec the door " +
                 "in the launch line");
  }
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
