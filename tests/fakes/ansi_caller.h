// FreshDoor as DoorStart leaves it for an ANSI caller on the line, without
// reading any file: the fake line open (Platform().line), ansiEnabled,
// localMode clear, colours 7 on 0 (curForeground, curBackground and the
// local attribute), interpreter colours 15 on 0, local window rows 1-24,
// linesSincePause 1, an hour left, session and inactivity clock started now.
#pragma once

#include "door/session/door_session.h"
#include "platform/terminal/console.h"
#include "tests/fakes/door_state.h"
#include "tests/fakes/fakes.h"

struct AnsiCallerDoor : FreshDoor {
  AnsiCallerDoor() {
    Platform().line = &line;
    EnterAnsiCallerState(clock.Now());
  }
};
