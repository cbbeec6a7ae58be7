// The real clock: local time of day, sleeps and waits with poll().
#pragma once

#include "platform/devices.h"

class LinuxClock : public Clock {
 public:
  TimeOfDay Now() override;
  // The local time of day at the first call, moved on by CLOCK_MONOTONIC.
  TimeOfDay SteadyNow() override;
  void Sleep(int ms) override;
  // ppoll() with the asynchronous signals held back from the last look at
  // the noted-signal count until the wait begins. A wait also ends when the
  // wall clock is set, so that waits worked out from the time of day are
  // worked out anew.
  int WaitForInput(const int* fds, int count, int ms, std::uint32_t signalsSeen) override;
};
