// Placeholder until the drop-file readers land: a local caller.
#include "door/session/drop_files.h"
#include "door/session/door_session.h"
#include "door/session/local_login.h"
void ReadDropFile() {
  door.baudRate = 0;
  LocalLogin();
  door.commPort = static_cast<std::int16_t>(door.commPort - 1);
  if (door.nodeNumber == 0) door.nodeNumber = 1;
}
void ReadDoorSys() {}
void ReadDorinfo() {}
