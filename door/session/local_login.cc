// Placeholder until the local log-in lands.
#include "door/session/local_login.h"
#include "door/session/door_session.h"
void LocalLogin() {
  door.localMode = true;
  door.graphicsMode = 3;
  door.ansiEnabled = true;
  door.minutesLeft = 120;
  door.securityLevel = 255;
  door.userFullName = door.sysopFirstName;
}
