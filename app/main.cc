// addrex: tells the caller the e-mail address they have on this BBS.
#include <unistd.h>

#include <cstdio>

#include "app/gnu_options.h"
#include "app/program_entry.h"
#include "door/input/fossil.h"
#include "door/session/door_start.h"
#include "platform/line/line_linux.h"
#include "platform/process/clock_linux.h"
#include "platform/process/command_line.h"
#include "platform/process/program_end.h"
#include "platform/terminal/console.h"
#include "platform/terminal/local_terminal.h"

namespace {

[[noreturn]] void EndProcess(int code) {
  std::fflush(stdout);
  _exit(code);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything here opens a descriptor: only these can be the caller's
  // line.
  NoteInheritedDescriptors();
  if (AnswerGnuOption(argc, argv, stdout)) return std::fflush(stdout) == 0 ? 0 : 1;
  SetCommandLine(argc, argv);
  InstallSignalHandlers();

  static LinuxClock clock;
  PlatformDevices& devices = Platform();
  devices.clock = &clock;
  devices.endProcess = EndProcess;
  devices.actOnSignals = CheckPendingSignal;
  devices.openLine = OpenCallerLine;
  devices.seeDescriptors = SeeDescriptors;
  // With /H0 standard input and output are the caller's line: the local
  // screen is headless and there is no local keyboard. Without /H they may
  // still turn out to be the line once the drop file has been read, and
  // beside another line they may be a terminal that the BBS made for the
  // run; the terminal is then given up before anything is drawn on it.
  if (LineHandleOption() != 0) {
    devices.terminal = OpenLocalTerminal();
    devices.keyboard = OpenLocalKeyboard();
  }

  DoorInitDefaults();
  ProgramEntry();
}
