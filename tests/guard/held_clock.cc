// Preloaded (LD_PRELOAD) into a door that a test starts with its clock held
// (HeldDoorClock in tests/fakes/guarded_environment.h): the door's steady
// clock stands still at its first reading, so none of the door's time bounds
// runs out while the test drives it. A test that needs the door to stay in a
// timed wait (the /UA answer's second) until the test's own event has come
// (a flood taken, a signal sent, an answer written) then depends on events
// only, never on how fast the machine runs. The wall clock runs on.
//
// A 32-bit build compiles the door with a 64-bit time_t, under which glibc
// names the call __clock_gettime64; both names are defined, and this file is
// built without those settings, as the serial-device guard is.
#undef _TIME_BITS
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <time.h>

#include <cstdint>

namespace {

bool Held(clockid_t clock) {
  return clock == CLOCK_MONOTONIC || clock == CLOCK_MONOTONIC_RAW ||
         clock == CLOCK_MONOTONIC_COARSE || clock == CLOCK_BOOTTIME;
}

// glibc's struct __timespec64: 64-bit seconds on every target.
struct Timespec64 {
  std::int64_t tv_sec;
  std::int64_t tv_nsec;  // a 32-bit field and its padding on a 32-bit target
};

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The steady clock's first reading, in ns; -1 until it is taken.
std::int64_t gHeldNs = -1;

std::int64_t HeldNs(std::int64_t now) {
  if (gHeldNs < 0) gHeldNs = now;
  return gHeldNs;
}

}  // namespace

extern "C" {

int clock_gettime(clockid_t clock, struct timespec* time) {
  static auto next = Next<int (*)(clockid_t, struct timespec*)>("clock_gettime");
  int result = next(clock, time);
  if (result != 0 || !Held(clock)) return result;
  std::int64_t ns = HeldNs(static_cast<std::int64_t>(time->tv_sec) * 1000000000 + time->tv_nsec);
  time->tv_sec = static_cast<time_t>(ns / 1000000000);
  time->tv_nsec = static_cast<long>(ns % 1000000000);
  return 0;
}

int __clock_gettime64(clockid_t clock, Timespec64* time) {
  static auto next = Next<int (*)(clockid_t, Timespec64*)>("__clock_gettime64");
  if (!next) return -1;
  int result = next(clock, time);
  if (result != 0 || !Held(clock)) return result;
  // Only the low 32 bits of tv_nsec are the field on a 32-bit target; they
  // are set with the padding cleared.
  std::int64_t ns = HeldNs(time->tv_sec * 1000000000 + static_cast<std::uint32_t>(time->tv_nsec));
  time->tv_sec = ns / 1000000000;
  time->tv_nsec = ns % 1000000000;
  return 0;
}

}  // extern "C"
