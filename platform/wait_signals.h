// Signals and waits. Every signal handler of the door notes itself here; a
// wait that is given a count read before the waiter last looked at its
// signal flags ends at once when a signal came since, even one that arrived
// in the moment between that look and the start of the wait.
#pragma once

#include <cstdint>

// Counts one signal; safe to call from a signal handler.
void NoteSignalForWait();
// Signals noted so far (wraps around).
std::uint32_t SignalsNoted();
