// Placeholder until key input lands.
#include "door/input/door_read_key.h"
#include "door/session/door_session.h"
#include "platform/console.h"
void DoorReadKey(std::uint8_t& key) { key = ReadKeyCode(); }
void ResetIdleTimer() {
  TimeOfDay t = GetTimeOfDay();
  door.idleSince = t.hour * 3600 + t.minute * 60 + t.second;
}
std::int32_t IdleSeconds() { return 0; }
void CheckIdle() {}
void ReleaseTimeSlice() {}
