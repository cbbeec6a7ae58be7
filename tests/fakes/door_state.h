// The state DoorStart leaves for an ANSI caller, set directly without
// reading any file: ansiEnabled, localMode clear, colours 7 on 0
// (curForeground, curBackground and the local attribute), interpreter
// colours 15 on 0, local window rows 1-24, linesSincePause 1, node 1, an hour
// left, the session and the inactivity clock started at `now`. Shared by the
// test fixtures and the fuzz harness.
#pragma once

#include <cstdint>

#include "door/session/door_session.h"
#include "platform/terminal/console.h"

inline void EnterAnsiCallerState(const TimeOfDay& now) {
  door.ansiForeground = 15;
  door.ansiBackground = 0;
  door.ansiBold = false;
  door.statusBarEnabled = true;
  door.statusForeground = 14;
  door.statusBackground = 5;
  door.idleLimitMinutes = 5;
  door.nodeNumber = 1;
  door.maxMinutes = 999;
  door.minutesLeft = 60;
  door.graphicsMode = kGraphicsAnsi;
  door.ansiEnabled = true;
  door.localMode = false;
  door.curForeground = 7;
  door.curBackground = 0;
  door.linesSincePause = 1;
  door.timeLimitEnforced = true;
  door.lowTimeMinutes = 1;
  door.startHour = static_cast<std::uint16_t>(now.hour);
  door.startMinute = static_cast<std::uint16_t>(now.minute);
  door.startSecond = static_cast<std::uint16_t>(now.second);
  door.idleSince = now.hour * 3600 + now.minute * 60 + now.second;
  SetTextColor(7);
  SetTextBackground(0);
  SetWindow(1, 1, 80, 24);
}
