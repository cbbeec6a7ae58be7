// The local ANSI interpreter: renders the door's output on the local screen
// as an ANSI terminal would, with its own colour state in DoorSession.
#pragma once

#include <cstdint>

#include "text/pstring.h"

void LocalAnsiWrite(const PString& text);
void LocalAnsiChar(std::uint8_t byte);
// Carries out a finished ESC [ sequence and returns to the text state.
void LocalAnsiCommand(std::uint8_t command);
