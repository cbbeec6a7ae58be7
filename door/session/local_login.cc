#include "door/session/local_login.h"

#include <cstdint>

#include "door/output/pipe_codes.h"
#include "door/session/door_session.h"
#include "platform/process/command_line.h"
#include "platform/terminal/console.h"
#include "text/text_helpers.h"

void LocalLogin() {
  // A number as the first argument names the node; it overrides /N. Only a
  // positive 16-bit value counts, and the node keeps its low 8 bits.
  std::int16_t n = static_cast<std::int16_t>(TextToNumber(ParamStr(1)).value);
  if (n > 0) door.nodeNumber = static_cast<std::uint8_t>(n);

  door.localMode = true;
  door.graphicsMode = kGraphicsAnsi;
  door.ansiEnabled = true;  // the prompt's pipe codes colour the local screen
  door.minutesLeft = 120;
  door.securityLevel = 255;

  ConsoleWriteLine("");
  PipeWriteLine("|09Running door locally|11....");
  PipeWrite(PString("|11Enter your name |03[|05hit enter for ") + door.sysopFirstName);
  if (!door.sysopLastName.empty())
    PipeWriteLine(PString(" ") + door.sysopLastName + "|03]");
  else
    PipeWriteLine("|03]");
  PipeWrite("|15>|07 ");

  PString typed = Trim(ConsoleReadLine());
  PString firstName;
  PString lastName;
  if (typed.empty()) {
    firstName = door.sysopFirstName;
    lastName = door.sysopLastName;
  } else {
    // Before the first space, and everything after it untrimmed.
    firstName = SplitFirstWord(' ', typed);
    lastName = typed;
  }

  door.userFirstName = UpperCase(firstName);
  door.userLastName = UpperCase(lastName);
  door.userFullName = firstName;
  if (!lastName.empty()) door.userFullName += PString(" ") + lastName;
}
