// The real clock's wait: what ends it. A wait that is not ended would run to
// its limit of a minute, which fails the test by the time it reports.
#include "platform/process/clock_linux.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/process/wait_signals.h"
#include "tests/fakes/emulation.h"
#include "tests/fakes/fd_helpers.h"

namespace {

constexpr int kLimitMs = 60000;

void NoteUsr1(int) {
  NoteSignalForWait();
}

// SIGUSR1 noted for waits while in scope; its old action back after.
class Usr1Handler {
 public:
  Usr1Handler() {
    struct sigaction action = {};
    action.sa_handler = NoteUsr1;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &old_);
  }
  ~Usr1Handler() { sigaction(SIGUSR1, &old_, nullptr); }

 private:
  struct sigaction old_ = {};
};

bool Usr1Blocked() {
  sigset_t now;
  sigprocmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, SIGUSR1) == 1;
}

}  // namespace

TEST(LinuxClockWait, SignalBeforeTheWaitBeginsEndsItAtOnce) {
  Usr1Handler handler;
  LinuxClock clock;
  // The waiter read the count, looked at its flags, and then the signal came.
  std::uint32_t seen = SignalsNoted();
  raise(SIGUSR1);
  EXPECT_LT(clock.WaitForInput(nullptr, 0, kLimitMs, seen), kLimitMs);
  EXPECT_FALSE(Usr1Blocked());
}

TEST(LinuxClockWait, SignalDuringTheWaitEndsIt) {
  // qemu-arm (32-bit) brings itself down on a signal from another thread
  // while the process waits in ppoll(); the door has no threads.
  if (const char* emulator = Emulator(); emulator && std::string(emulator) == "qemu-arm")
    GTEST_SKIP() << "not under qemu-arm: a signal from another thread during ppoll() ends the "
                    "emulator";
  Usr1Handler handler;
  LinuxClock clock;
  pthread_t waiter = pthread_self();
  std::atomic<bool> done{false};
  // Signals until the wait has ended, so no moment needs to be hit.
  std::thread signaller([&] {
    while (!done) {
      pthread_kill(waiter, SIGUSR1);
      usleep(5000);
    }
  });
  int waited = clock.WaitForInput(nullptr, 0, kLimitMs, SignalsNoted());
  done = true;
  signaller.join();
  EXPECT_LT(waited, kLimitMs);
  EXPECT_FALSE(Usr1Blocked());
}

TEST(LinuxClockWait, InputOrHangUpEndsIt) {
  LinuxClock clock;
  for (bool hangUp : {false, true}) {
    SCOPED_TRACE(hangUp ? "hang-up" : "input");
    SocketPair pair;
    if (hangUp) {
      close(pair.caller);
      pair.caller = -1;
    } else {
      WriteAll(pair.caller, "k");
    }
    int fds[] = {pair.door};
    EXPECT_LT(clock.WaitForInput(fds, 1, kLimitMs, SignalsNoted()), kLimitMs);
  }
}

// Nothing ends a quiet wait before its time, a part of a second included
// (a wait shorter than a second once ended at once on armhf, and a longer one
// lost its fraction).
TEST(LinuxClockWait, AQuietWaitTakesItsWholeTime) {
  LinuxClock clock;
  for (int ms : {30, 1500}) {
    SCOPED_TRACE(ms);
    int quiet[2];
    ASSERT_EQ(0, pipe(quiet));
    int fds[] = {quiet[0]};
    // Whole milliseconds at both ends: one may be lost to the rounding.
    EXPECT_GE(clock.WaitForInput(fds, 1, ms, SignalsNoted()), ms - 1);
    close(quiet[0]);
    close(quiet[1]);
  }
}

namespace {

int SecondsOfDay(const TimeOfDay& t) {
  return t.hour * 3600 + t.minute * 60 + t.second;
}

// How far the steady time of day is ahead of the wall clock's, in seconds
// (0 to a day less one).
int SteadyAhead(LinuxClock& clock) {
  int wall = SecondsOfDay(clock.Now());
  int steady = SecondsOfDay(clock.SteadyNow());
  return ((steady - wall) % 86400 + 86400) % 86400;
}

// A change of the local time (here the zone, as the end of daylight saving
// changes it) moves the wall clock's time of day and leaves the steady one.
TEST(LinuxClock, SteadyTimeOfDayIgnoresAChangeOfLocalTime) {
  const char* zone = std::getenv("TZ");
  std::string before = zone ? zone : "";
  setenv("TZ", "UTC0", 1);
  tzset();
  LinuxClock clock;
  int ahead = SteadyAhead(clock);
  setenv("TZ", "XST-1", 1);  // an hour ahead of UTC
  tzset();
  int afterwards = SteadyAhead(clock);
  if (zone)
    setenv("TZ", before.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  // A second may tick between the two readings of a pair.
  int moved = ((afterwards - ahead) % 86400 + 86400) % 86400;
  EXPECT_TRUE(moved == 86400 - 3600 || moved == 86400 - 3600 + 1 || moved == 86400 - 3600 - 1)
      << moved;
}

}  // namespace
