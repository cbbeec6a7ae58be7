// Placeholder until the address screen lands.
#include "app/address_screen.h"
#include "door/input/door_read_key.h"
#include "door/output/pipe_codes.h"
#include "door/session/door_session.h"
void ShowAddress() {
  PipeWriteLine(door.userFullName);
  WaitForKey();
}
void ReplaceChar(PString& text, char fromChar, char toChar) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == fromChar) text[i] = toChar;
}
void DrawFrame() {}
void DrawLogo() {}
void WaitForKey() {
  std::uint8_t key = 0;
  DoorReadKey(key);
}
