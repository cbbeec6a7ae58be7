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
  // the noted-signal count until the wait begins. Waits are worked out from
  // the steady time of day, so a set wall clock needs no wake-up.
  int WaitForInput(const int* fds, int count, int ms, std::uint32_t signalsSeen) override;
};

// Milliseconds on CLOCK_MONOTONIC, for bounds that a set clock must not move.
long long MonotonicMs();
