// --help and --version, answered the GNU way on standard output before the
// door starts (no screen, no configuration, no line). The DOS help screen of
// /? stays as it is.
#pragma once

#include <cstdio>

// The option summary that --help prints, every option of the door.
extern const char kGnuHelpText[];

// When an argument is exactly --help or --version (the first such one wins),
// writes the text to `out` and returns true: the program then ends with exit
// code 0. False otherwise, and nothing is written.
bool AnswerGnuOption(int argc, const char* const* argv, std::FILE* out);
