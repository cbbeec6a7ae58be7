// Placeholder until the pipe-code renderer lands.
#include "door/output/pipe_codes.h"
#include "door/output/door_output.h"
void PipeWrite(const PString& text) { DoorWrite(text); }
void PipeWriteLine(const PString& text) {
  PipeWrite(text);
  DoorNewLine();
}
std::uint8_t VisibleLength(const PString& text) { return static_cast<std::uint8_t>(text.size()); }
PString CenterText(const PString& text) { return text; }
