#include "door/session/line_choice.h"

#include <string>

#include "door/input/fossil.h"
#include "door/session/door_session.h"
#include "door/session/drop_files.h"
#include "platform/devices.h"
#include "platform/line/line_linux.h"
#include "platform/process/run_log.h"
#include "platform/terminal/console.h"

namespace {

// The first descriptor of /H<handle> that cannot be the line, or -1.
int UnfitDescriptor(int handle) {
  if (!LineDescriptor(handle)) return handle;
  if (handle == 0 && !LineDescriptor(1)) return 1;  // /H0 writes to standard output
  return -1;
}

}  // namespace

void ChooseCallerLine() {
  door.lineOnStandardIo = false;
  if (door.localMode) return;

  if (int handle = LineHandleOption(); handle >= 0) {
    if (int fd = UnfitDescriptor(handle); fd >= 0)
      RunLogEndMessage(PString("/H" + std::to_string(handle) + " names no terminal, pipe or " +
                               "connected stream socket (descriptor " + std::to_string(fd) + ": " +
                               DescriptorKind(fd) +
                               "): give the descriptor of the caller's connection, or /H0 for " +
                               "standard input and output"));
    return;
  }
  if (door.dropFileHandle >= 0) return;

  // The drop file names a caller on a port or a handle the door cannot have.
  // A BBS that runs its doors on a pseudo-terminal or a socket of the call
  // writes a placeholder there (COM1:, handle -1): the caller is on standard
  // input and output, and a serial device of that name is someone else's.
  PlatformDevices& p = Platform();
  if (p.standardIoIsCallersLine && p.standardIoIsCallersLine()) {
    door.lineOnStandardIo = true;
    ReleaseLocalConsole();
    return;
  }
  if (PString hint = DropFileLineHint(); !hint.empty()) RunLogEndMessage(hint);
}
