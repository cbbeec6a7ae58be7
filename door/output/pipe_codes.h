// Pipe codes: a bar and two characters inside the door's texts. 01-15 set
// the foreground, 16-23 the background, "CR" ends the line, other numbers are
// dropped, and a bar without a number is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/pstring.h"

// Writes the text through DoorWrite, turning codes into SetForeground,
// SetBackground or a line end (which counts no line); in order.
void PipeWrite(const PString& text);
void PipeWriteLine(const PString& text);  // PipeWrite, then DoorNewLine
// What PipeWrite makes of the byte at `at` of `text`.
enum class PipeCodeKind {
  kNone,     // not a bar that starts a code: the byte is shown
  kNumber,   // a bar and a number: a colour change, or nothing
  kLineEnd,  // "|CR": a line end
};
PipeCodeKind PipeCodeAt(std::string_view text, std::size_t at);
// The text as PipeWrite shows it, without the codes: a colour code goes, a
// line end becomes a space, a bar that starts no code stays.
PString WithoutPipeCodes(const PString& text);
// Length less 3 for every bar, modulo 256.
std::uint8_t VisibleLength(const PString& text);
// 40 - VisibleLength / 2 leading spaces when that is 1 or more; cut at 255.
PString CenterText(const PString& text);
