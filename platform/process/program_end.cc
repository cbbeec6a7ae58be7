#include "platform/process/program_end.h"

#include <poll.h>
#include <unistd.h>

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
// The last SIGHUP came from the kernel: a terminal hung up (no process sent it).
volatile std::sig_atomic_t gHangUpOfATerminal = 0;

// The signals that end the program in order: every one whose default action
// ends the process, except SIGKILL (it cannot be caught), SIGPIPE and SIGXFSZ
// (ignored), and the faults (kFaults), which end it in order only when
// another process sends them. InstallSignalHandlers adds the real-time
// signals from 32, those that the C library leaves free (glibc keeps 32 and
// 33 for itself, musl 32 to 34).
constexpr int kEndSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,   SIGALRM,
                               SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR,  SIGIO,   SIGSTKFLT, SIGSYS};
constexpr int kFirstRealTimeSignal = 32;
// The signals of a fault in the process itself. Sent by another process (a
// supervisor, a stray script: kill, tgkill, sigqueue, rt_sigqueueinfo with any
// code and any pid written in), they end the door in order as the others do;
// raised by a fault or by the process itself (abort, raise) they keep the
// action they had (the default: a core dump).
constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
// The action each fault had before the door's handler (the default, or a
// sanitizer's), for the fault that is the process's own.
struct sigaction gFaultAction[NSIG];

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
  if (signal == SIGHUP) gHangUpOfATerminal = info && info->si_code == SI_KERNEL;
  NoteSignal(signal);
}

// True when the fault's signal is the process's own: a fault of an
// instruction (the kernel gives it a positive si_code, such as SEGV_MAPERR,
// or SI_KERNEL), or a signal that the process raised or sent itself (raise
// and abort are tgkill, SI_TKILL; kill is SI_USER). For those two codes the
// kernel fills in the sender's pid, and it refuses them, as every code above
// zero, to rt_sigqueueinfo from another process; every other code (SI_QUEUE,
// SI_MESGQ, ...) carries whatever pid its sender wrote, so it is never taken
// for the process's own.
bool OwnFault(const siginfo_t* info) {
  if (!info) return true;
  if (info->si_code > 0) return true;
  return (info->si_code == SI_TKILL || info->si_code == SI_USER) && info->si_pid == getpid();
}

void NoteFault(int signal, siginfo_t* info, void*) {
  if (!OwnFault(info)) {
    NoteSignal(signal);
    return;
  }
  sigaction(signal, &gFaultAction[signal], nullptr);
  // A fault of an instruction happens again as the handler returns, now with
  // the action it had, and the core shows that instruction. A trap or an
  // abort does not repeat: it is raised again, to be delivered on return.
  bool repeats = info && info->si_code > 0 && signal != SIGTRAP && signal != SIGABRT;
  if (!repeats) raise(signal);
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

// Installs `action` for `signal`, unless the parent left the signal ignored
// (nohup, a shell's background job): it is then put back, and stays ignored.
// One call for each signal, a second only for an ignored one; `previous`
// gets the action it had. False when the signal is not handled (ignored, or
// kept by the C library).
bool HandleUnlessIgnored(int signal, const struct sigaction& action,
                         struct sigaction* previous = nullptr) {
  struct sigaction old = {};
  if (sigaction(signal, &action, &old) != 0) return false;
  if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) {
    sigaction(signal, &old, nullptr);
    return false;
  }
  if (previous) *previous = old;
  return true;
}

struct sigaction InfoAction(void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action = {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO;  // no SA_RESTART, as in Handle
  sigemptyset(&action.sa_mask);
  return action;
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
  // While the line is still there for the start line to describe.
  RunLogStartIfPending();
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
  // Held back while the handlers go in: one that arrives meanwhile comes
  // after, and one that was ignored at start is dropped with it when
  // SIG_IGN is put back.
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  const struct sigaction end = InfoAction(NoteSignalFromOutside);
  for (int signal : kEndSignals) HandleUnlessIgnored(signal, end);
  for (int signal = kFirstRealTimeSignal; signal <= SIGRTMAX; ++signal)
    HandleUnlessIgnored(signal, end);
  const struct sigaction fault = InfoAction(NoteFault);
  for (int signal : kFaults) {
    struct sigaction previous = {};
    // Installed twice (tests), the handler is not its own action before.
    if (HandleUnlessIgnored(signal, fault, &previous) && previous.sa_sigaction != NoteFault)
      gFaultAction[signal] = previous;
  }
  struct sigaction stop = {};
  stop.sa_handler = NoteStop;
  sigemptyset(&stop.sa_mask);
  HandleUnlessIgnored(SIGTSTP, stop);
  Handle(SIGCONT, NoteContinue);
  Handle(SIGPIPE, SIG_IGN);
  // A write past the file-size limit (standard error to a log file past the
  // BBS's `ulimit -f`) then fails with EFBIG, as any failed write does.
  Handle(SIGXFSZ, SIG_IGN);
  sigprocmask(SIG_SETMASK, &before, nullptr);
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
  RunLogEndSignal(signal, signal == SIGHUP && gHangUpOfATerminal);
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
  gHangUpOfATerminal = 0;
}
