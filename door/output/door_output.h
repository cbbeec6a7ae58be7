// The two output channels: the caller's line (FossilWrite, skipped in local
// mode) and the local screen (through the local ANSI interpreter when
// ansiEnabled, plain otherwise), with the ANSI colour and cursor codes.
// Every send to the caller is one FossilWrite of the whole text or sequence.
#pragma once

#include <cstdint>

#include "text/pstring.h"

// The text on both channels; counts no line, whatever the text holds.
void DoorWrite(const PString& text);
// The text and CR LF to the caller, LF CR through the interpreter (or a plain
// line end); the line end shares the 255-byte cut. Counts one line; the 23rd
// line after a pause or clear runs PausePrompt when pageBreakEnabled.
void DoorWriteLine(const PString& text);
void DoorNewLine();  // DoorWriteLine of the empty text
// ESC[2J ESC[H, ClearWindow and linesSincePause 1 when ansiEnabled, else
// DoorNewLine.
void DoorClearScreen();
// ESC[K to the caller when ansiEnabled; the local line is cleared always.
void DoorClearEol();
// 0-15 (higher values keep their low 4 bits); only when ansiEnabled. The
// sequence depends on curBackground; sets curForeground and the local colour.
void SetForeground(std::uint8_t color);
// 0-7 (higher values keep their low 3 bits); only when ansiEnabled.
void SetBackground(std::uint8_t color);
// SetForeground, then SetBackground.
void SetColors(std::uint8_t foreground, std::uint8_t background);
// Column 1-80, row 1-25; only when ansiEnabled. linesSincePause := row. The
// local cursor ignores a position outside the window; the caller gets it.
void DoorGotoXY(std::uint8_t column, std::uint8_t row);
// Shows the pause prompt (pausePromptText or the built-in one), waits for a
// key other than LF through DoorReadKey, backs over the prompt, clears to the
// line end and puts the colours back.
void PausePrompt();

// The sequence SetForeground sends for `color` (0-15) with `curBackground`
// current: ESC[1;3Xm for bright colours (ESC[1;9Xm with `brightCodes`, for a
// UTF-8 caller), ESC[0;3X;4Ym for dark ones, black (ESC[0;3X;40m) included.
PString ForegroundSequence(std::uint8_t color, std::uint8_t curBackground,
                           bool brightCodes = false);
// The sequence SetBackground sends: ESC[4Ym.
PString BackgroundSequence(std::uint8_t color);
