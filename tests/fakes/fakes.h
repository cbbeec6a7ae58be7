// Test doubles for the platform seams, and FreshDoor, which gives each test
// a fresh DoorSession, a blank local screen and these fakes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/devices.h"

// Thrown by the fake process end so that a test can see how the program ended.
struct ProgramEnded {
  int code;
};

// A clock that moves only when the door sleeps or waits. Setting it or
// moving it on is time passing; JumpTimeOfDay moves only the time of day on
// the wall clock, as a change of daylight saving or a clock set by hand does.
class FakeClock : public Clock {
 public:
  void Set(int hour, int minute, int second) {
    ms_ = ((hour * 60 + minute) * 60 + second) * 1000LL;
  }
  void Advance(long long ms) { ms_ += ms; }
  void JumpTimeOfDay(long long ms) { jumpMs_ += ms; }
  // The wall clock: ms_ with the jumps.
  TimeOfDay Now() override;
  // ms_ alone.
  TimeOfDay SteadyNow() override;
  void Sleep(int ms) override;
  // Moves on by `ms`; a wait without a limit would never end here, so it
  // fails the test and ends the program with code -98.
  int WaitForInput(const int* fds, int count, int ms, std::uint32_t signalsSeen) override;

  std::vector<int> sleeps;             // every Sleep, in ms
  std::vector<int> waits;              // every WaitForInput's limit, in ms
  long long ms_ = 10LL * 3600 * 1000;  // 10:00:00 unless set
  long long jumpMs_ = 0;               // what the wall clock is ahead of ms_
  // Runs at every WaitForInput before the clock moves on, so a test can hand
  // over input one step at a time (a key from one side, then the other).
  std::function<void()> onWait;
  // When set (>= 0), the wait under way ends after this many ms at most, as
  // when input or a signal cuts it short; then it is cleared. Otherwise a
  // wait ends at once (0 ms) when inputWaiting says that input is there
  // after onWait, as a real wait ends when a key arrives.
  int nextWaitEndsAfterMs = -1;
  std::function<bool()> inputWaiting;
};

class FakeKeyboard : public Keyboard {
 public:
  void Type(std::initializer_list<std::uint8_t> keys) { keys_.insert(keys_.end(), keys); }
  void Type(const std::string& text) { keys_.insert(keys_.end(), text.begin(), text.end()); }
  bool KeyWaiting() override { return !keys_.empty(); }
  std::uint8_t ReadKeyCode() override;
  int DueInMs() const override { return keys_.empty() ? dueInMs : 0; }
  std::deque<std::uint8_t> keys_;
  int dueInMs = -1;  // what DueInMs reports while no key is held
};

class FakeTerminal : public Terminal {
 public:
  void Present(const ScreenModel&) override { ++presents; }
  void Bell() override { ++bells; }
  void SetCursorShape(int start, int end) override { cursorShape = {start, end}; }
  void Restore(const ScreenModel&) override { ++restores; }
  void Release() override { ++releases; }
  int presents = 0, bells = 0, restores = 0, releases = 0;
  std::pair<int, int> cursorShape{0, 0};
};

// A caller's line that records what is sent and hands out queued input.
class FakeLine : public CallerLine {
 public:
  bool Init(std::uint32_t rate) override;
  void Deinit() override { ++deinits; }
  void Write(std::string_view bytes) override {
    queued.append(bytes);
    input += answer;
    answer.clear();
  }
  bool DataReady() override { return !input.empty(); }
  bool ReadByte(std::uint8_t& byte) override;
  bool PeekByte(std::uint8_t& byte) override;
  long PeekBytes(std::uint8_t* bytes, std::size_t size) override;
  bool CarrierPresent() override { return carrier; }
  void DropCall() override;
  void Flush() override;
  void Purge() override { queued.clear(); }
  int DueInMs() const override { return input.empty() && carrier ? dueInMs : 0; }
  bool IsSocketLine() const override { return socket; }
  std::string Problem() const override { return problem; }

  std::string sent;    // everything flushed, in order
  std::string queued;  // written, not yet flushed
  std::string input;   // bytes the caller will type
  std::string answer;  // bytes that come once the door writes something (then input)
  bool carrier = true;
  int dueInMs = -1;  // what DueInMs reports while no input is held and the carrier is there
  bool initResult = true;
  std::string problem;  // what Problem reports
  bool socket = false;  // what IsSocketLine reports
  bool canPeek = true;  // false: a line that cannot look ahead (a pipe, a terminal)
  int inits = 0, deinits = 0, drops = 0;
  std::uint32_t initRate = 0;
  // Everything written so far, flushed or not.
  std::string All() const { return sent + queued; }
};

// The system log lines of the running test (FreshDoor starts them afresh and
// leaves standard error closed to the run log).
std::vector<std::string>& SystemLogLines();
void RecordSystemLog(int priority, const std::string& line);

// Resets the door to a just-loaded state with fakes installed. `line` is
// what FossilInit gets from the line opener.
struct FreshDoor {
  FreshDoor();
  ~FreshDoor();
  // Sets the command line (arguments after the program name).
  void Args(std::initializer_list<const char*> args);

  FakeClock clock;
  FakeKeyboard keyboard;
  FakeTerminal terminal;
  FakeLine line;
};

// Runs `body` and returns the exit code it ended with, or -1 when it returned.
template <typename Body>
int ExitCodeOf(Body body) {
  try {
    body();
  } catch (const ProgramEnded& end) {
    return end.code;
  }
  return -1;
}
