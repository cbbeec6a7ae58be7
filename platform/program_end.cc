#include "platform/program_end.h"

#include <csignal>
#include <cstdlib>

#include "platform/run_log.h"
#include "platform/terminal/console.h"
#include "text/text_helpers.h"

namespace {

ExitProc gExitProc = nullptr;
bool gEnding = false;
int gRunError = 0;
volatile std::sig_atomic_t gPendingSignal = 0;
volatile std::sig_atomic_t gEndSignal = 0;  // stays set through the end

void NoteSignal(int signal) {
  gPendingSignal = signal;
  gEndSignal = 1;
}

[[noreturn]] void Finish(int code) {
  PlatformDevices& p = Platform();
  if (gRunError != 0) {
    PString report = PString("Runtime error ") + WordToText(static_cast<std::uint16_t>(gRunError));
    ConsoleWriteLine(report);
    RunLogEndMessage(report);
    gRunError = 0;
  }
  RunLogEnd(code);
  if (p.terminal) p.terminal->Restore(LocalScreen());
  if (p.keyboard) p.keyboard->Restore();
  p.endProcess(code);
  std::abort();  // endProcess never returns
}

}  // namespace

ExitProc GetExitProc() {
  return gExitProc;
}
void SetExitProc(ExitProc proc) {
  gExitProc = proc;
}

void Halt(int code) {
  gEnding = true;
  // Each routine is taken out of the slot before it runs, so a Halt from
  // inside one (a run-time error in an exit routine) goes on with the rest of
  // the chain and nothing runs twice.
  while (ExitProc proc = gExitProc) {
    gExitProc = nullptr;
    proc();
  }
  Finish(code);
}

void RunError(int code) {
  gRunError = code;
  Halt(code);
}

void InstallSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

void CheckPendingSignal() {
  if (gPendingSignal == 0 || gEnding) return;
  int signal = gPendingSignal;
  gPendingSignal = 0;
  Halt(128 + signal);
}

bool EndSignalArrived() {
  return gEndSignal != 0;
}

void ResetProgramEndForTest() {
  gExitProc = nullptr;
  gEnding = false;
  gRunError = 0;
  gPendingSignal = 0;
  gEndSignal = 0;
}
