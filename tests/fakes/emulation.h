// A cross build's tests run under qemu-user, and ctest says so: it sets
// ADDREX_EMULATED to the emulator's name for every test of such a build. Only
// then is a test that emulation cannot run skipped, by name and with the
// reason; on a real machine of the architecture every test runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

// The emulator's name, or nullptr on a native run.
inline const char* Emulator() {
  const char* name = std::getenv("ADDREX_EMULATED");
  return name && *name ? name : nullptr;
}

// Why a test that needs the controlling terminal of the door's session is
// skipped: under qemu-user, tcgetsid() (TIOCGSID) does not give the session
// of the terminal.
inline constexpr const char kNoControllingTerminalUnderQemu[] =
    "qemu-user does not answer tcgetsid() (TIOCGSID) with the session, so no terminal is the "
    "controlling terminal of the door's session";

// Skips the test under emulation, saying why.
#define SKIP_UNDER_EMULATION(reason)                                 \
  do {                                                               \
    if (const char* emulator_ = Emulator())                          \
      GTEST_SKIP() << "not under " << emulator_ << ": " << (reason); \
  } while (0)
