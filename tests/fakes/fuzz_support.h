// A small harness for libFuzzer targets, without GoogleTest: a fresh
// DoorSession, a blank local screen, a caller's line that records what is
// sent, a clock that moves only when the door waits, an always-ready local
// keyboard, and a program end that hands control back to the target.
//
// Use in a target:
//
//   extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
//     FuzzDoor fuzz;             // fresh state for every input
//     fuzz.AfterDoorStart();     // optional: window rows 1-24, ANSI caller on the line
//     int code = FuzzRun([&] { ... feed data to the door ... });
//     // code is -1 when the body returned, else the exit code of a program end
//     FUZZ_CHECK(...);           // invariants; a failure aborts with file and line
//     return 0;
//   }
//
// A program end (Halt, RunError, DoorFatal, a watchdog) runs the exit chain as
// usual and then throws FuzzEnded from the replaced process end; FuzzRun
// catches it. An exception rather than longjmp, so that the destructors of
// the frames in between run. Only one FuzzDoor may exist at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>

#include "platform/devices.h"

// Thrown by the fuzz harness's process end.
struct FuzzEnded {
  int code;
};

// Starts at 10:00:00; moves only by Sleep and WaitForInput.
class FuzzClock : public Clock {
 public:
  TimeOfDay Now() override;
  void Sleep(int ms) override { ms_ += ms; }
  int WaitForInput(const int*, int, int ms, std::uint32_t) override {
    if (ms < 0) ms = 60000;  // nothing would end it here
    ms_ += ms;
    return ms;
  }
  long long ms_ = 10LL * 3600 * 1000;
};

// Hands out the queued keys, then Enter (13) for ever, so a wait for a key
// never blocks a fuzz run.
class FuzzKeyboard : public Keyboard {
 public:
  bool KeyWaiting() override { return true; }
  std::uint8_t ReadKeyCode() override;
  std::deque<std::uint8_t> keys;
};

// Records every byte written (flushed or not) in `sent`; the caller types
// what `input` holds (nothing unless a target puts bytes there) and never
// hangs up. With canPeek false it cannot look ahead, as a pipe.
class FuzzLine : public CallerLine {
 public:
  bool Init(std::uint32_t) override { return true; }
  void Deinit() override {}
  void Write(std::string_view bytes) override { sent.append(bytes); }
  bool DataReady() override { return !input.empty(); }
  bool ReadByte(std::uint8_t& byte) override {
    if (input.empty()) return false;
    byte = input.front();
    input.pop_front();
    return true;
  }
  bool PeekByte(std::uint8_t& byte) override {
    if (input.empty() || !canPeek) return false;
    byte = input.front();
    return true;
  }
  long PeekBytes(std::uint8_t* bytes, std::size_t size) override {
    if (!canPeek) return -1;
    std::size_t count = size < input.size() ? size : input.size();
    std::copy_n(input.begin(), count, bytes);
    return static_cast<long>(count);
  }
  bool CarrierPresent() override { return true; }
  void DropCall() override {}
  void Flush() override {}
  void Purge() override {}
  std::string sent;
  std::deque<std::uint8_t> input;  // a deque: long floods are taken from the front
  bool canPeek = true;
};

// Fresh door state with the fakes installed and the line already open
// (Platform().line), no terminal (headless). Everything is put back to
// empty devices when it goes.
struct FuzzDoor {
  FuzzDoor();
  ~FuzzDoor();
  FuzzDoor(const FuzzDoor&) = delete;
  FuzzDoor& operator=(const FuzzDoor&) = delete;

  // The state DoorStart leaves for an ANSI caller, without reading any file:
  // interpreter colours 15 on 0, local window rows 1-24, colours 7 on 0,
  // ansiEnabled, localMode clear, linesSincePause 1, an hour left, the
  // session and the inactivity clock started now.
  void AfterDoorStart();

  FuzzClock clock;
  FuzzKeyboard keyboard;
  FuzzLine line;
};

// A scratch directory made once per fuzz process, for targets that read files.
const std::string& FuzzScratchDir();
// Writes `bytes` to `path` exactly; aborts when it cannot.
void FuzzWriteFile(const std::string& path, std::string_view bytes);
// True when `text` holds a letter a-z.
bool HasLowerCase(std::string_view text);

// Runs `body`; returns -1 when it returned, or the exit code of the program
// end it reached.
template <typename Body>
int FuzzRun(Body body) {
  try {
    body();
  } catch (const FuzzEnded& end) {
    return end.code;
  }
  return -1;
}

// An always-on check for fuzz targets: prints the failed condition with file
// and line and aborts, which libFuzzer reports as a crash.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)
