// The sysop's terminal and keyboard on Linux: raw mode, the presenter's
// bytes written in one write per update, keys read without blocking.
#pragma once

#include <memory>
#include <vector>

#include "platform/devices.h"
#include "platform/terminal/keyboard_decoder.h"
#include "platform/terminal/terminal_presenter.h"

// The presenter for standard output when it is a terminal (raw mode, code
// page 437 glyphs, sixteen colours); nullptr when it is not, or when it
// cannot address its cursor (TERM=dumb): the door is then headless.
Terminal* OpenLocalTerminal();
// The keyboard on standard input when it is a terminal; nullptr otherwise.
Keyboard* OpenLocalKeyboard();

// The codes and key sequences of the terminal on `fd`, from terminfo where
// it knows them, ECMA-48 otherwise.
TerminalCodes TerminalCodesOf(int fd);
std::vector<KeySequence> KeySequencesOf(int fd);

// A presenter and a keyboard on a given terminal descriptor (tests use a
// pseudo-terminal). Each puts the terminal in raw mode; nullptr when `fd` is
// not a terminal. Restore puts back the settings of every terminal that was
// put in raw mode.
std::unique_ptr<Terminal> MakeLinuxTerminal(int fd, const TerminalCodes& codes);
std::unique_ptr<Keyboard> MakeLinuxKeyboard(int fd, const std::vector<KeySequence>& sequences);
