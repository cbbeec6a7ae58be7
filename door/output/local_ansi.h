// The local ANSI interpreter: renders the door's output on the local screen
// as an ANSI terminal would, with its own colour state in DoorSession. Its
// state lasts from one call to the next, so a sequence may be split across
// any number of writes.
#pragma once

#include <cstdint>

#include "text/pstring.h"

// LocalAnsiChar for every byte, first to last.
void LocalAnsiWrite(const PString& text);
// One step of the state machine: plain bytes go to the console (TAB to the
// next stop of 8, form feed clears the window), ESC sequences are collected
// (at most 255 bytes kept) and carried out. Positions outside the window or
// the screen are ignored; parameters are 16-bit signed numbers.
void LocalAnsiChar(std::uint8_t byte);
// Carries out a finished ESC [ sequence and returns to the text state. A
// colour sequence carries out every parameter; ansiParams keeps the first four.
void LocalAnsiCommand(std::uint8_t command);
