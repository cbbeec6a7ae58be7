/*
 * Points the global platform devices at a FuzzDoor's own fakes for as long as it lives. A program
 * end throws FuzzEnded, which FuzzRun turns into an exit code, so door code has to run inside it.
 * The file helpers abort on failure instead of reporting it.
 */
#include "tests/fakes/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include "door/session/door_session.h"
#include "platform/process/command_line.h"
#include "platform/process/program_end.h"
#include "platform/process/run_log.h"
#include "platform/terminal/console.h"
#include "tests/fakes/door_state.h"

namespace {

[[noreturn]] void ThrowFuzzEnded(int code) {
  throw FuzzEnded{code};
}

}  // namespace

TimeOfDay FuzzClock::Now() {
  const long long day = 24LL * 3600 * 1000;
  // Wraps at midnight and keeps a negative ms_ in range: -1000 becomes 86399000, which is
  // 23:59:59.
  long long t = ((ms_ % day) + day) % day;
  return {static_cast<int>(t / 3600000), static_cast<int>(t / 60000 % 60),
          static_cast<int>(t / 1000 % 60), static_cast<int>(t / 10 % 100)};
}

std::uint8_t FuzzKeyboard::ReadKeyCode() {
  if (keys.empty()) return 13;
  std::uint8_t key = keys.front();
  keys.pop_front();
  return key;
}

FuzzDoor::FuzzDoor() {
  door = DoorSession{};
  LocalScreen().Reset();
  ResetProgramEndForTest();
  SetRunLogForTest([](int, const std::string&) {}, -1);  // no system log, no standard error
  SetCommandLine(0, nullptr);
  PlatformDevices& p = Platform();
  p = PlatformDevices{};
  p.clock = &clock;
  p.keyboard = &keyboard;
  p.terminal = nullptr;
  p.line = &line;
  p.openLine = nullptr;
  p.endProcess = ThrowFuzzEnded;
  p.actOnSignals = CheckPendingSignal;
}

FuzzDoor::~FuzzDoor() {
  // The devices point at this object's members, so they are emptied before those are destroyed.
  Platform() = PlatformDevices{};
  SetExitProc(nullptr);
}

void FuzzDoor::AfterDoorStart() {
  EnterAnsiCallerState(clock.Now());
}

const std::string& FuzzScratchDir() {
  static const std::string dir = [] {
    // mkdtemp overwrites the X's in place, so it needs a writable string.
    std::string d = "/tmp/addrex-fuzz-XXXXXX";
    if (!mkdtemp(d.data())) std::abort();
    return d;
  }();
  return dir;
}

void FuzzWriteFile(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  // One write may take only part of the bytes; empty input leaves an empty file.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) std::abort();
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

bool HasLowerCase(std::string_view text) {
  for (char c : text)
    if (c >= 'a' && c <= 'z') return true;
  return false;
}
