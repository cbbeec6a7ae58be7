// FreshDoor as DoorStart leaves it for an ANSI caller on the line, without
// reading any file: the fake line open (Platform().line), ansiEnabled,
// localMode clear, colours 7 on 0 (curForeground, curBackground and the
// local attribute), interpreter colours 15 on 0, local window rows 1-24,
// linesSincePause 1, an hour left, session and inactivity clock started now.
#pragma once

#include "door/session/door_session.h"
#include "platform/console.h"
#include "tests/fakes/fakes.h"

struct AnsiCallerDoor : FreshDoor {
  AnsiCallerDoor() {
    Platform().line = &line;
    door.ansiEnabled = true;
    door.localMode = false;
    door.graphicsMode = kGraphicsAnsi;
    door.curForeground = 7;
    door.curBackground = 0;
    door.ansiForeground = 15;
    door.ansiBackground = 0;
    door.ansiBold = false;
    door.linesSincePause = 1;
    door.minutesLeft = 60;
    door.maxMinutes = 999;
    door.idleLimitMinutes = 5;
    door.timeLimitEnforced = true;
    door.lowTimeMinutes = 1;
    door.statusBarEnabled = true;
    door.statusForeground = 14;
    door.statusBackground = 5;
    TimeOfDay now = clock.Now();
    door.startHour = static_cast<std::uint16_t>(now.hour);
    door.startMinute = static_cast<std::uint16_t>(now.minute);
    door.startSecond = static_cast<std::uint16_t>(now.second);
    door.idleSince = now.hour * 3600 + now.minute * 60 + now.second;
    SetTextColor(7);
    SetTextBackground(0);
    SetWindow(1, 1, 80, 24);
  }
};
