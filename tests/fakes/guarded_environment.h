// The environment of a program that a test starts (the door, or a shell that
// starts it): the test's own, with the serial-device guard preloaded
// (tests/guard/no_serial_device.cc), so that no test ever opens a real serial
// device; a door that tries ends with kSerialGuardExit. Its UUCP lock files
// go to a directory of the test's (ADDREX_LOCK_DIR), never to /var/lock.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fakes/emulation.h"
#include "tests/fakes/lock_dir.h"

extern char** environ;

// The exit code of a door that tried to open /dev/ttyS<n>.
inline constexpr int kSerialGuardExit = 86;

// Set while a HeldDoorClock lives: the doors started then get the held clock.
inline constexpr char kHeldClockVariable[] = "ADDREX_HELD_CLOCK";

// While it lives, every door that the test starts has its steady clock held
// at its first reading (tests/guard/held_clock.cc): no time bound of the door
// runs out (the /UA answer's second, the bounds of UTF-8 characters and Esc),
// so a test whose events must come inside one depends on no machine's speed.
class HeldDoorClock {
 public:
  HeldDoorClock() { setenv(kHeldClockVariable, "1", 1); }
  ~HeldDoorClock() { unsetenv(kHeldClockVariable); }
  HeldDoorClock(const HeldDoorClock&) = delete;
  HeldDoorClock& operator=(const HeldDoorClock&) = delete;
};

// The test's environment less every entry that begins with one of `without`
// ("TERM="), with the guard first in LD_PRELOAD (and the held clock after it
// while a HeldDoorClock lives). A sanitizer run-time is
// then not the first library loaded, which it is told to accept. Under
// emulation the guard is the emulated door's alone (QEMU_SET_ENV): a shell
// of the machine itself cannot load it and would say so on the caller's line.
inline std::vector<std::string> GuardedEnvironment(std::vector<std::string_view> without = {}) {
  const bool emulated = Emulator() != nullptr;
  std::string preload =
      std::string(emulated ? "QEMU_SET_ENV=LD_PRELOAD=" : "LD_PRELOAD=") + ADDREX_SERIAL_GUARD;
  if (std::getenv(kHeldClockVariable)) preload += std::string(" ") + ADDREX_HELD_CLOCK_LIBRARY;
  std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
  std::vector<std::string> env;
  bool lockDir = false;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    bool drop = false;
    for (std::string_view prefix : without) drop = drop || entry.rfind(prefix, 0) == 0;
    if (drop) continue;
    if (entry.rfind("LD_PRELOAD=", 0) == 0)
      preload += " " + std::string(entry.substr(11));
    else if (entry.rfind("ASAN_OPTIONS=", 0) == 0)
      asan = std::string(entry) + ":verify_asan_link_order=0";
    else
      env.emplace_back(entry);
    lockDir = lockDir || entry.rfind("ADDREX_LOCK_DIR=", 0) == 0;
  }
  if (!lockDir) env.push_back("ADDREX_LOCK_DIR=" + TestProcessLockDir());
  env.push_back(preload);
  env.push_back(asan);
  return env;
}

// The entries as execve takes them; valid while `env` lives unchanged.
inline std::vector<char*> EnvironmentPointers(std::vector<std::string>& env) {
  std::vector<char*> pointers;
  for (std::string& entry : env) pointers.push_back(entry.data());
  pointers.push_back(nullptr);
  return pointers;
}
