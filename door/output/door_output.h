// The two output channels: the caller's line (FossilWrite, skipped in local
// mode) and the local screen (through the local ANSI interpreter when
// ansiEnabled, plain otherwise), with the ANSI colour and cursor codes.
#pragma once

#include <cstdint>

#include "text/pstring.h"

void DoorWrite(const PString& text);
// The text and CR LF to the caller, LF CR through the interpreter (or a plain
// line end); the line end shares the 255-byte cut. Counts one line.
void DoorWriteLine(const PString& text);
void DoorNewLine();
// ESC[2J and ClearWindow when ansiEnabled, else DoorNewLine.
void DoorClearScreen();
void DoorClearEol();
void SetForeground(std::uint8_t color);  // 0-15; only when ansiEnabled
void SetBackground(std::uint8_t color);  // 0-7; only when ansiEnabled
void SetColors(std::uint8_t foreground, std::uint8_t background);
// Column 1-80, row 1-25; only when ansiEnabled. linesSincePause := row.
void DoorGotoXY(std::uint8_t column, std::uint8_t row);
void PausePrompt();

// The sequence SetForeground sends for `color` with `curBackground` current.
PString ForegroundSequence(std::uint8_t color, std::uint8_t curBackground);
// The sequence SetBackground sends.
PString BackgroundSequence(std::uint8_t color);
