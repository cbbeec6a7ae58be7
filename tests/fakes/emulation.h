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

// Skips the test under emulation, saying why.
#define SKIP_UNDER_EMULATION(reason)                                     \
  do {                                                                   \
    if (const char* emulator_ = Emulator())                              \
      GTEST_SKIP() << "not under " << emulator_ << ": " << (reason);     \
  } while (0)
