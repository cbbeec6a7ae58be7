#include "app/program_entry.h"

#include "app/address_screen.h"
#include "door/input/fossil.h"
#include "door/output/door_output.h"
#include "door/session/door_session.h"
#include "door/session/door_start.h"
#include "platform/process/command_line.h"
#include "platform/terminal/console.h"
#include "text/text_helpers.h"

void ShowHelpScreen() {
  static constexpr const char* kHelpLines[] = {
      "         Addrex Version 1.0",
      "         --------------------",
      " ",
      "/?   - This screen ",
      "/B#  - Sets the locked baud rate to #, ex. addrex.exe /B57600 ",
      "/D?  - Path to where the Drop file is found, ex. addrex.exe /Dc:\\bbs ",
      "/L   - Local Mode ",
      "/Nx  - x is the node number, ex. addrex.exe /N1 ",
      "/Hx  - Used for passing a hot OS/2 com handle to door",
  };
  ClearWindow();
  for (const char* line : kHelpLines) ConsoleWriteLine(line);
}

void ProgramEntry() {
  PString first = UpperCase(ParamStr(1));
  if (first == "/?") {
    ShowHelpScreen();
    Halt(1);
  }
  door.configFileName = "addrex.cfg";
  DoorStart();
  ShowAddress();
  // The caller's screen goes back to the BBS in the terminal's own colours:
  // a clear with a colour set fills every cell with that colour (black on a
  // terminal with a light background), so the colours are reset first.
  if (door.ansiEnabled && !door.localMode) FossilWrite("\x1b[0m");
  DoorClearScreen();
  Halt(0);
}
