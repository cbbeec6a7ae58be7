/*
 * Stands in for the door's clock, keyboard, line and program end so that a test runs in one
 * process without real waiting. FreshDoor resets the global session, screen, logs and command
 * line, then points Platform() at its own fakes. Sleeps and waits only advance the fake clock's
 * counter and record the requested time. Ending the program becomes a ProgramEnded exception that
 * carries the exit code.
 */
#include "tests/fakes/fakes.h"

#include <gtest/gtest.h>

#include <vector>

#include "door/session/door_session.h"
#include "platform/line/port_map.h"
#include "platform/process/command_line.h"
#include "platform/process/program_end.h"
#include "platform/process/run_log.h"
#include "platform/terminal/console.h"

namespace {

FakeLine* gLine = nullptr;

CallerLine* OpenFakeLine(int, int) {
  return gLine;
}

[[noreturn]] void ThrowProgramEnded(int code) {
  throw ProgramEnded{code};
}

// The second modulo keeps times before midnight in range: -1 ms becomes 86399999, which is
// 23:59:59.99.
TimeOfDay TimeOfDayAt(long long ms) {
  long long day = 24LL * 3600 * 1000;
  long long t = ((ms % day) + day) % day;
  return {static_cast<int>(t / 3600000), static_cast<int>(t / 60000 % 60),
          static_cast<int>(t / 1000 % 60), static_cast<int>(t / 10 % 100)};
}

}  // namespace

std::vector<std::string>& SystemLogLines() {
  static std::vector<std::string> lines;
  return lines;
}

void RecordSystemLog(int, const std::string& line) {
  SystemLogLines().push_back(line);
}

TimeOfDay FakeClock::Now() {
  return TimeOfDayAt(ms_ + jumpMs_);
}

// Leaves out jumpMs_, so a jump of the wall clock does not show here.
TimeOfDay FakeClock::SteadyNow() {
  return TimeOfDayAt(ms_);
}

void FakeClock::Sleep(int ms) {
  sleeps.push_back(ms);
  ms_ += ms;
}

int FakeClock::WaitForInput(const int*, int, int ms, std::uint32_t) {
  waits.push_back(ms);
  if (ms < 0) {
    ADD_FAILURE() << "a wait without a limit on the fake clock";
    throw ProgramEnded{-98};
  }
  // Runs before the checks below, so input it queues or an end it sets counts for this wait.
  if (onWait) onWait();
  // A set end takes precedence over waiting input and holds for one wait; it can shorten the wait
  // but not lengthen it.
  if (nextWaitEndsAfterMs >= 0) {
    if (nextWaitEndsAfterMs < ms) ms = nextWaitEndsAfterMs;
  } else if (inputWaiting && inputWaiting()) {
    ms = 0;
  }
  nextWaitEndsAfterMs = -1;
  ms_ += ms;
  return ms;
}

// At least one key must be queued: front() on an empty queue is undefined.
std::uint8_t FakeKeyboard::ReadKeyCode() {
  std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

bool FakeLine::Init(std::uint32_t rate) {
  ++inits;
  initRate = rate;
  return initResult;
}

bool FakeLine::ReadByte(std::uint8_t& byte) {
  if (input.empty()) return false;
  byte = static_cast<std::uint8_t>(input[0]);
  input.erase(0, 1);
  return true;
}

bool FakeLine::PeekByte(std::uint8_t& byte) {
  if (input.empty() || !canPeek) return false;
  byte = static_cast<std::uint8_t>(input[0]);
  return true;
}

long FakeLine::PeekBytes(std::uint8_t* bytes, std::size_t size) {
  if (!canPeek) return -1;
  std::size_t count = input.copy(reinterpret_cast<char*>(bytes), size);
  return static_cast<long>(count);
}

void FakeLine::DropCall() {
  ++drops;
  carrier = false;
}

void FakeLine::Flush() {
  // Without carrier the queued bytes are dropped, not kept for later.
  if (carrier) sent += queued;
  queued.clear();
}

FreshDoor::FreshDoor() {
  door = DoorSession{};
  LocalScreen().Reset();
  ResetProgramEndForTest();
  SystemLogLines().clear();
  SetRunLogForTest(RecordSystemLog, -1);
  SetCommandLine(0, nullptr);
  ForgetPortMap();  // no addrex.ports read yet
  gLine = &line;
  PlatformDevices& p = Platform();
  p = PlatformDevices{};
  p.clock = &clock;
  p.keyboard = &keyboard;
  p.terminal = &terminal;
  p.line = nullptr;
  p.openLine = OpenFakeLine;
  p.endProcess = ThrowProgramEnded;
  p.actOnSignals = CheckPendingSignal;
  // Looks the line up at each wait, because it is still null here and may be opened later.
  clock.inputWaiting = [this] {
    CallerLine* open = Platform().line;
    return !keyboard.keys_.empty() || (open && open->DataReady());
  };
}

FreshDoor::~FreshDoor() {
  Platform() = PlatformDevices{};
  gLine = nullptr;
}

void FreshDoor::Args(std::initializer_list<const char*> args) {
  std::vector<const char*> argv{"addrex"};
  argv.insert(argv.end(), args.begin(), args.end());
  SetCommandLine(static_cast<int>(argv.size()), argv.data());
}
