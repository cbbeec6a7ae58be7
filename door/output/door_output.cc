// Placeholder until the output channels land.
#include "door/output/door_output.h"
#include "door/input/fossil.h"
#include "door/session/door_session.h"
#include "platform/console.h"
void DoorWrite(const PString& text) {
  if (!door.localMode) FossilWrite(text);
  ConsoleWrite(text);
}
void DoorWriteLine(const PString& text) {
  if (!door.localMode) FossilWrite(text + "\r\n");
  ConsoleWriteLine(text);
}
void DoorNewLine() { DoorWriteLine(""); }
void DoorClearScreen() {
  if (!door.ansiEnabled) return DoorNewLine();
  if (!door.localMode) FossilWrite("\x1b[2J");
  ClearWindow();
}
void DoorClearEol() {}
void SetForeground(std::uint8_t color) {
  if (!door.ansiEnabled) return;
  SetTextColor(color);
  door.curForeground = color;
}
void SetBackground(std::uint8_t color) {
  if (!door.ansiEnabled) return;
  SetTextBackground(color);
  door.curBackground = color;
}
void SetColors(std::uint8_t f, std::uint8_t b) {
  SetForeground(f);
  SetBackground(b);
}
void DoorGotoXY(std::uint8_t column, std::uint8_t row) {
  if (!door.ansiEnabled) return;
  MoveCursor(column, row);
}
void PausePrompt() {}
PString ForegroundSequence(std::uint8_t, std::uint8_t) { return PString(); }
PString BackgroundSequence(std::uint8_t) { return PString(); }
