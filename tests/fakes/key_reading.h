// The door as the key-reading tests set it up (on top of FreshDoor, which
// installs the fake line and keyboard), and one key read through DoorReadKey.
#pragma once

#include <cstdint>

#include "door/input/door_read_key.h"
#include "door/session/door_session.h"
#include "platform/terminal/console.h"

// The default idle limit of 5 minutes, a caller on the line (`local` false)
// or a local session, and the local window on rows 1-24.
inline void SetKeyReadingDoor(bool local) {
  door.idleLimitMinutes = 5;
  door.localMode = local;
  SetWindow(1, 1, 80, 24);
}

// The key DoorReadKey gives; 0xEE when it leaves the key as it was.
inline std::uint8_t ReadKey() {
  std::uint8_t key = 0xEE;
  DoorReadKey(key);
  return key;
}
