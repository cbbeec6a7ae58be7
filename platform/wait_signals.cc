#include "platform/wait_signals.h"

#include <atomic>

namespace {
// Lock-free, so a handler may change it while the program reads it.
std::atomic<std::uint32_t> gNoted{0};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
}  // namespace

void NoteSignalForWait() {
  gNoted.fetch_add(1, std::memory_order_relaxed);
}

std::uint32_t SignalsNoted() {
  return gNoted.load(std::memory_order_relaxed);
}
