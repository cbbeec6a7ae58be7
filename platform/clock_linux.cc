#include "platform/clock_linux.h"

#include <poll.h>
#include <time.h>

TimeOfDay LinuxClock::Now() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local;
  localtime_r(&now.tv_sec, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
          static_cast<int>(now.tv_nsec / 10000000)};
}

void LinuxClock::Sleep(int ms) {
  if (ms <= 0) return;
  // poll() with no descriptors sleeps and is woken by a signal, so SIGTERM
  // is acted on without waiting out a long delay.
  poll(nullptr, 0, ms);
}

void LinuxClock::WaitForInput(const int* fds, int count, int ms) {
  pollfd set[4];
  for (int i = 0; i < count && i < 4; ++i) set[i] = {fds[i], POLLIN, 0};
  poll(set, static_cast<nfds_t>(count < 4 ? count : 4), ms);
}
