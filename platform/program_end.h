// Program end: the exit-procedure chain, the run-time error report and the
// orderly end on SIGHUP and SIGTERM.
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

// SIGHUP and SIGTERM are noted by a handler and acted on at the next wait
// (exit chain, line released, terminal restored, exit code 128 + signal);
// SIGPIPE is ignored so that a send to a caller who has gone never kills.
void InstallSignalHandlers();
// Ends the program if a SIGHUP or SIGTERM has arrived (not during the end).
void CheckPendingSignal();
// True once a SIGHUP or SIGTERM has arrived: the program is ending on it, so
// nothing may wait any longer for a caller who takes no bytes.
bool EndSignalArrived();
// Tests: forgets that an end is under way.
void ResetProgramEndForTest();
