#include "door/session/door_start.h"

#include "door/input/caller_probe.h"
#include "door/input/door_read_key.h"
#include "door/input/fossil.h"
#include "door/input/status_bar.h"
#include "door/output/door_output.h"
#include "door/session/door_config.h"
#include "door/session/door_session.h"
#include "door/session/drop_files.h"
#include "door/session/run_start.h"
#include "platform/line/port_map.h"
#include "platform/process/run_log.h"
#include "platform/terminal/console.h"

DoorSession door;

void DoorInitDefaults() {
  door.commPort = 1;
  door.underWindowsOrOs2 = false;
  door.underDesqview = DetectDesqview();
  if (!door.underDesqview) {
    door.underWindowsOrOs2 = DetectWindows();
    if (!door.underWindowsOrOs2) door.underWindowsOrOs2 = DosMajorVersion() >= 10;
  }
  door.ansiForeground = 15;
  door.ansiBackground = 0;
  SetTextColor(15);
  SetTextBackground(0);
  door.ansiBold = false;
  door.statusBarEnabled = true;
  door.statusForeground = 14;
  door.statusBackground = 5;
  door.scanCodePending = false;
  door.idleLimitMinutes = 5;
  door.configFileName = "door.cfg";
  ResetIdleTimer();
  door.chatHook = nullptr;
}

void DoorStart() {
  door.ansiEnabled = false;
  door.nodeNumber = 1;
  door.maxMinutes = 999;
  door.commPort = 0;
  door.localMode = true;
  door.carrierLost = false;

  door.savedExitProc = GetExitProc();
  SetExitProc(DoorExitHandler);
  NoteCallerLine();  // from here no report goes to standard error on the caller's line
  NoteRunBegins();   // and every end leaves a start and an end line

  door.statusBarStale = true;
  ReadDoorConfig();
  ReadPortFile();

  SetTextColor(7);
  SetTextBackground(0);
  ClearWindow();
  SetWindow(1, 1, 80, 24);

  // A mistyped /H must never fall back to the serial device of the drop file.
  if (PString bad = MalformedLineHandleOption(); !bad.empty())
    DoorFatal(PString("Bad line handle \"") + bad +
              "\": give /H<descriptor>, or /H0 for stdin/stdout.");

  TimeOfDay now = GetSteadyTimeOfDay();
  door.startHour = static_cast<std::uint16_t>(now.hour);
  door.startMinute = static_cast<std::uint16_t>(now.minute);
  door.startSecond = static_cast<std::uint16_t>(now.second);

  ReadDropFile();
  NoteCallerLine();
  // A port that addrex.ports gives a device that is missing, or that is no
  // terminal at all, ends the run before anything is opened.
  if (!door.localMode && CallerLineHandle() < 0)
    if (std::string problem = SerialDeviceProblem(door.commPort); !problem.empty())
      DoorFatal(PString(problem + "."));
  bool lineOpen = door.localMode || FossilInit();
  NoteCallerLine();  // a serial device opened just now
  // /UA: the start line tells what the caller's terminal answered.
  if (lineOpen) AskCallerTerminal();
  LogRunStart();
  if (!lineOpen) DoorFatal("You need a FOSSIL DRIVER to run this DOOR!");

  door.curForeground = 7;
  door.curBackground = 0;
  if (door.graphicsMode < 3) {
    door.ansiEnabled = false;
  } else {
    door.ansiEnabled = true;
    SetForeground(door.statusForeground);
    SetBackground(0);
  }

  door.linesSincePause = 1;
  door.timeLimitEnforced = true;
  door.lowTimeMinutes = 1;
  door.outOfTimeText = PString();

  // Signed comparison: a negative minutesLeft stays as it is.
  if (door.minutesLeft > static_cast<int>(door.maxMinutes))
    door.minutesLeft = static_cast<std::int16_t>(door.maxMinutes);

  if (door.statusBarEnabled) DrawStatusBar();
  ResetIdleTimer();
}

void DoorExitHandler() {
  if (!door.localMode) {
    if (CarrierPresent()) {
      FossilWrite("\x1b[0m");
      // A telnet client that took character mode for the door gets its own
      // modes back before the BBS has the caller again.
      FossilGiveBackTelnetModes();
      FossilFlushOutput();
    } else {
      FossilPurgeOutput();
    }
    FossilDeinit();
  }
  RestoreCursor();
  SetTextColor(7);
  SetTextBackground(0);
  SetExitProc(door.savedExitProc);
}

void DoorFatal(const PString& message) {
  RunLogEndMessage(message);
  SetTextColor(12);
  ConsoleWriteLine("");
  ConsoleWriteLine(message);
  for (int round = 0; round < 2; ++round) {
    Sound(800);
    Delay(100);
    Sound(1000);
    Delay(100);
  }
  NoSound();
  Delay(1000);
  Halt(1);
}

void RestoreCursor() {
  SetCursorShape(6, 7);
}
