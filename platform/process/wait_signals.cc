// On a 32-bit system with a 64-bit time_t (armhf), glibc 2.36's checked
// ppoll() (_FORTIFY_SOURCE) passes the 64-bit timeout to the 32-bit ppoll,
// which reads its upper half as the nanoseconds: a wait of less than a second
// ends at once, and a longer one loses its fraction of a second. Without the
// check here, ppoll() is the 64-bit one; nothing else in this file is checked.
#if __SIZEOF_POINTER__ == 4
#undef _FORTIFY_SOURCE
#endif

#include "platform/process/wait_signals.h"

#include <signal.h>

#include <atomic>
#include <cerrno>

namespace {
// Lock-free, so a handler may change it while the program reads it.
std::atomic<std::uint32_t> gNoted{0};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

// Every signal, the faults too: kill sends those as well, and a handler
// notes them. A real fault in the moment they are held (nothing in that
// moment faults) still ends the process with the default action, as it would
// with the handler.
sigset_t AllSignals() {
  sigset_t set;
  sigfillset(&set);
  return set;
}
}  // namespace

void NoteSignalForWait() {
  gNoted.fetch_add(1, std::memory_order_relaxed);
}

std::uint32_t SignalsNoted() {
  return gNoted.load(std::memory_order_relaxed);
}

int PollUnlessSignalled(pollfd* set, nfds_t count, int ms, std::uint32_t seen) {
  static const sigset_t kAll = AllSignals();
  sigset_t open;
  sigprocmask(SIG_BLOCK, &kAll, &open);
  int ready = 0;
  int error = 0;
  if (SignalsNoted() == seen && ms != 0) {
    timespec limit = {ms / 1000, (ms % 1000) * 1000000L};
    // ppoll() lets the held signals in as it begins and returns at once.
    ready = ppoll(set, count, ms < 0 ? nullptr : &limit, &open);
    error = errno;
  }
  sigprocmask(SIG_SETMASK, &open, nullptr);
  errno = error;
  return ready;
}
