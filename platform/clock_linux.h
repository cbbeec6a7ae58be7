// The real clock: local time of day, sleeps and waits with poll().
#pragma once

#include "platform/devices.h"

class LinuxClock : public Clock {
 public:
  TimeOfDay Now() override;
  void Sleep(int ms) override;
  void WaitForInput(const int* fds, int count, int ms) override;
};
