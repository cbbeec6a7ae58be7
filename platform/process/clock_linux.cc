#include "platform/process/clock_linux.h"

#include <poll.h>
#include <time.h>

#include "platform/process/wait_signals.h"

long long MonotonicMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

TimeOfDay LinuxClock::SteadyNow() {
  constexpr long long kSecond = 1000000000LL;
  constexpr long long kDay = 86400 * kSecond;
  // The local time of day and the monotonic clock, read together once.
  struct Anchor {
    long long dayNs;  // nanoseconds since local midnight
    long long monotonicNs;
  };
  static const Anchor anchor = [] {
    timespec wall, steady;
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &steady);
    tm local;
    localtime_r(&wall.tv_sec, &local);
    int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    long long day = (local.tm_hour * 3600LL + local.tm_min * 60 + second) * kSecond;
    return Anchor{day + wall.tv_nsec, steady.tv_sec * kSecond + steady.tv_nsec};
  }();
  timespec steady;
  clock_gettime(CLOCK_MONOTONIC, &steady);
  long long ns =
      (anchor.dayNs + steady.tv_sec * kSecond + steady.tv_nsec - anchor.monotonicNs) % kDay;
  long long seconds = ns / kSecond;
  return {static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
          static_cast<int>(seconds % 60), static_cast<int>(ns % kSecond / 10000000)};
}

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

int LinuxClock::WaitForInput(const int* fds, int count, int ms, std::uint32_t signalsSeen) {
  pollfd set[4];
  nfds_t used = 0;
  for (int i = 0; i < count && used < 4; ++i) set[used++] = {fds[i], POLLIN, 0};
  long long start = MonotonicMs();
  // A signal that came since signalsSeen ends the wait before it begins.
  PollUnlessSignalled(set, used, ms, signalsSeen);
  return static_cast<int>(MonotonicMs() - start);
}
