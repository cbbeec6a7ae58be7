#include "platform/process/program_end.h"

#include <poll.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/process/run_log.h"
#include "platform/process/wait_signals.h"
#include "platform/terminal/console.h"
#include "text/text_helpers.h"

namespace {

ExitProc gExitProc = nullptr;
bool gEnding = false;
int gRunError = 0;
volatile std::sig_atomic_t gPendingSignal = 0;
volatile std::sig_atomic_t gEndSignal = 0;  // stays set through the end
volatile std::sig_atomic_t gStopRequested = 0;
volatile std::sig_atomic_t gContinued = 0;

// The signals that end the program in order: every one whose default action
// ends the process, except the faults that the process raises in itself
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT keep their default
// action), SIGKILL (it cannot be caught), and SIGPIPE and SIGXFSZ (ignored).
// InstallSignalHandlers adds the real-time signals from SIGRTMIN (the C
// library keeps the two below it for itself).
constexpr int kEndSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,   SIGALRM,
                               SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR,  SIGIO,   SIGSTKFLT, SIGSYS};

void NoteSignal(int signal) {
  gPendingSignal = signal;
  gEndSignal = 1;
  NoteSignalForWait();
}

// SIGSYS is also what a seccomp filter raises for a system call it forbids:
// that one is a fault in the process itself, and ends it as it would have
// without a handler.
constexpr int kSeccompFault = 1;  // the kernel's SYS_SECCOMP code

void NoteSignalFromOutside(int signal, siginfo_t* info, void*) {
  if (signal == SIGSYS && info && info->si_code == kSeccompFault) {
    std::signal(SIGSYS, SIG_DFL);
    std::raise(SIGSYS);
    return;
  }
  NoteSignal(signal);
}

void NoteStop(int) {
  gStopRequested = 1;
  NoteSignalForWait();
}

void NoteContinue(int) {
  gContinued = 1;
  NoteSignalForWait();
}

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking call returns EINTR, so the signal is acted on.
  sigaction(signal, &action, nullptr);
}

void HandleEnd(int signal) {
  struct sigaction action = {};
  action.sa_sigaction = NoteSignalFromOutside;
  action.sa_flags = SA_SIGINFO;  // no SA_RESTART, as in Handle
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

bool InheritedAsIgnored(int signal) {
  struct sigaction current = {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// SIGTSTP: the terminal goes back to the shell as it was, then the process
// stops with the default action, so the shell sees its job stopped (and a
// stop that the kernel discards, in an orphaned process group, only costs a
// redraw). It goes on here after SIGCONT.
void StopForShell() {
  PlatformDevices& p = Platform();
  if (p.terminal) p.terminal->Suspend(LocalScreen());
  if (p.keyboard) p.keyboard->Suspend();
  std::signal(SIGTSTP, SIG_DFL);
  std::raise(SIGTSTP);
  Handle(SIGTSTP, NoteStop);
  gContinued = 1;
}

void TakeTerminalBack() {
  PlatformDevices& p = Platform();
  if (p.keyboard) p.keyboard->Resume();
  if (p.terminal) p.terminal->Resume();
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
  for (int signal : kEndSignals)
    if (!InheritedAsIgnored(signal)) HandleEnd(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
    if (!InheritedAsIgnored(signal)) HandleEnd(signal);
  if (!InheritedAsIgnored(SIGTSTP)) Handle(SIGTSTP, NoteStop);
  Handle(SIGCONT, NoteContinue);
  std::signal(SIGPIPE, SIG_IGN);
  // A write past the file-size limit (standard error to a log file past the
  // BBS's `ulimit -f`) then fails with EFBIG, as any failed write does.
  std::signal(SIGXFSZ, SIG_IGN);
}

void CheckPendingSignal() {
  if (gEnding) return;
  if (gStopRequested) {
    gStopRequested = 0;
    StopForShell();
  }
  if (gContinued) {
    gContinued = 0;
    TakeTerminalBack();
  }
  if (gPendingSignal == 0) return;
  int signal = gPendingSignal;
  gPendingSignal = 0;
  // The kernel sends SIGHUP when the caller's line, as the controlling
  // terminal, hangs up: that is a hang-up, not a request to stop.
  CallerLine* line = Platform().line;
  if (signal == SIGHUP && line && !line->CarrierPresent()) {
    gEndSignal = 0;
    return;
  }
  Halt(128 + signal);
}

bool EndSignalArrived() {
  return gEndSignal != 0;
}

bool WaitReadableOrEnd(int fd) {
  for (;;) {
    // Signals noted from here on end the wait below before it begins.
    std::uint32_t seen = SignalsNoted();
    CheckPendingSignal();
    pollfd p = {fd, POLLIN, 0};
    int ready = PollUnlessSignalled(&p, 1, -1, seen);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

void ResetProgramEndForTest() {
  gExitProc = nullptr;
  gEnding = false;
  gRunError = 0;
  gPendingSignal = 0;
  gEndSignal = 0;
  gStopRequested = 0;
  gContinued = 0;
}
