// Signals and waits. Every signal handler of the door notes itself here; a
// wait that is given a count read before the waiter last looked at its
// signal flags ends at once when a signal came since, even one that arrived
// in the moment between that look and the start of the wait.
#pragma once

#include <poll.h>

#include <cstdint>

// Counts one signal; safe to call from a signal handler.
void NoteSignalForWait();
// Signals noted so far (wraps around).
std::uint32_t SignalsNoted();
// Waits in ppoll() for `set` up to `ms` milliseconds (negative: no limit),
// unless a signal was noted since `seen`: from the comparison until ppoll()
// begins, signals are held back, so none slips in between.
// Returns ppoll()'s result, or 0 when it did not wait; errno is ppoll()'s.
int PollUnlessSignalled(pollfd* set, nfds_t count, int ms, std::uint32_t seen);
