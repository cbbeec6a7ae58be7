// The real clock's wait: what ends it. A wait that is not ended would run to
// its limit of a minute, which fails the test by the time it reports.
#include "platform/process/clock_linux.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/process/wait_signals.h"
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
