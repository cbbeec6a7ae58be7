// Program end: the exit-procedure chain, the run-time error report and the
// orderly end on the terminating signals; the stop and continue of a job.
#pragma once

using ExitProc = void (*)();

// The exit-procedure slot. Every end of the program runs the routine in it
// exactly once; a routine that wants its predecessor to run puts it back.
ExitProc GetExitProc();
void SetExitProc(ExitProc proc);

// Ends the program: runs the exit chain, restores the sysop's terminal, sends
// what is queued and ends the process with `code`.
[[noreturn]] void Halt(int code);
// Ends the program with the run-time error report: the exit chain runs, then
// "Runtime error <code>" is written on the local screen; `code` (a DOS error
// number) is the exit code.
[[noreturn]] void RunError(int code);

// Every signal whose default action ends the process (SIGHUP, SIGINT,
// SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF,
// SIGPWR, SIGIO, SIGSTKFLT, SIGSYS sent from outside, the real-time signals
// that the C library leaves free, and SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGTRAP and SIGABRT sent by another process, by kill, tgkill, sigqueue or
// rt_sigqueueinfo whatever code and pid it writes in) is noted by a handler
// and acted on at the next wait or read (exit chain, line released, terminal
// restored, exit code 128 + signal); one that the parent left ignored (nohup,
// a shell's background job) stays ignored. A fault of the process itself (a
// positive si_code from the kernel) and a fault's signal that it raises or
// sends itself (abort, raise, kill of its own pid) keep their default action
// (a core dump).
// SIGPIPE is ignored so that a send to a caller who has gone never kills,
// SIGXFSZ so that a write past the file-size limit fails (EFBIG). SIGTSTP
// gives the sysop's terminal back before the process stops; SIGCONT takes it
// again and draws the whole screen.
void InstallSignalHandlers();
// Acts on what the handlers noted (not during the end): a stop request stops
// the process, a continue takes the terminal back, an end signal ends the
// program. A SIGHUP that finds the caller's line hung up is that hang-up: it
// is left to the key wait, which ends the run as on every carrier loss. The
// console is given this routine (PlatformDevices::actOnSignals) to call
// around its waits.
void CheckPendingSignal();
// True once an end signal has arrived: the program is ending on it, so
// nothing may wait any longer for a caller who takes no bytes.
bool EndSignalArrived();
// Waits until `fd` is readable (or at its end), acting on signals at once: a
// signal that comes just before the wait still ends it. False when the wait
// itself fails.
bool WaitReadableOrEnd(int fd);
// Tests: forgets that an end is under way.
void ResetProgramEndForTest();
