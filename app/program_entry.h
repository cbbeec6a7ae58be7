// The program's entry: the help screen for "/?", otherwise a door run.
#pragma once

// Runs the program and ends it (never returns): exit code 1 after the help
// screen, 0 after a completed door run.
[[noreturn]] void ProgramEntry();
// The help screen on the local screen only.
void ShowHelpScreen();
