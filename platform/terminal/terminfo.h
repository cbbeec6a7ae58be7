// The terminfo database (ncurses' libtinfo), reached through a few plain
// calls so that <term.h> and its macros stay inside terminfo.cc.
#pragma once

#include <string>
#include <string_view>

// Loads the entry for $TERM once per process; `fd` is the terminal it
// describes. False when there is no usable entry.
bool LoadTerminfo(int fd);
// A string capability ("cup", "kf1") without its padding, empty when absent
// or not loaded.
std::string TerminfoString(const char* name);
// A numeric capability ("colors"), -1 when absent or not loaded.
int TerminfoNumber(const char* name);
// A boolean capability ("am", "xenl"), false when absent or not loaded.
bool TerminfoFlag(const char* name);
// Expands a parameterised capability (terminfo's %-notation) with up to two
// parameters; needs no loaded entry.
std::string TerminfoExpand(const std::string& capability, int p1, int p2 = 0);
// `capability` without terminfo's padding ($<2>, $<5*/>): delays that old
// terminals needed after slow operations. The sysop's terminal is an
// emulator or a line with flow control, which needs none; written as text
// they would show as "$<2>" on the screen.
std::string WithoutPadding(std::string_view capability);
