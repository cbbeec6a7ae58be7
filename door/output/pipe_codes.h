// Pipe codes: a bar and two characters inside the door's texts. 01-15 set
// the foreground, 16-23 the background, "CR" ends the line, other numbers are
// dropped, and a bar without a number is shown.
#pragma once

#include <cstdint>

#include "text/pstring.h"

// Writes the text through DoorWrite, turning codes into SetForeground,
// SetBackground or a line end (which counts no line); in order.
void PipeWrite(const PString& text);
void PipeWriteLine(const PString& text);  // PipeWrite, then DoorNewLine
// The text as PipeWrite shows it, without the codes: a colour code goes, a
// line end becomes a space, a bar that starts no code stays.
PString WithoutPipeCodes(const PString& text);
// Length less 3 for every bar, modulo 256.
std::uint8_t VisibleLength(const PString& text);
// 40 - VisibleLength / 2 leading spaces when that is 1 or more; cut at 255.
PString CenterText(const PString& text);
