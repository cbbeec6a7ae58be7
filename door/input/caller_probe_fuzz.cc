// Runs the /UA probe (AskCallerTerminal) on a caller channel under any bytes
// arriving at any times: a script of chunks, each after a pause, the first
// already on the line before the probe. The probe must end within its wait
// (kCallerProbeWaitMs of the clock), keep every key that is no cursor
// position report (in order, with the bytes that came after it), take only
// a report that came after the probe as the answer, and hold the sysop's
// keys it took for later.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "door/input/caller_probe.h"
#include "door/session/door_session.h"
#include "platform/line/caller_channel.h"
#include "platform/terminal/console.h"
#include "tests/fakes/fuzz_support.h"

namespace {

struct Chunk {
  long long atMs;  // from the start of the run
  std::string bytes;
};

// The fuzz clock that delivers the script's chunks: a wait ends when the
// next chunk arrives (or at its limit), and the chunks due are then on the
// line.
class ScriptClock : public FuzzClock {
 public:
  int WaitForInput(const int*, int, int ms, std::uint32_t) override {
    if (ms < 0) ms = 60000;
    long long end = ms_ + ms;
    if (next < chunks.size() && start + chunks[next].atMs < end)
      end = start + chunks[next].atMs < ms_ ? ms_ : start + chunks[next].atMs;
    int waited = static_cast<int>(end - ms_);
    ms_ = end;
    Deliver();
    return waited;
  }
  // Puts every chunk that is due on the line.
  void Deliver() {
    for (; next < chunks.size() && start + chunks[next].atMs <= ms_; ++next) {
      line->input.insert(line->input.end(), chunks[next].bytes.begin(), chunks[next].bytes.end());
      delivered += chunks[next].bytes;
    }
  }

  std::vector<Chunk> chunks;
  std::size_t next = 0;
  long long start = 0;
  FuzzLine* line = nullptr;
  std::string delivered;  // every byte put on the line so far
};

// Records how much of the script was on the line when the probe went out.
class ProbeLine : public FuzzLine {
 public:
  void Write(std::string_view bytes) override {
    FuzzLine::Write(bytes);
    if (deliveredAtWrite == std::string::npos) deliveredAtWrite = clock->delivered.size();
  }
  ScriptClock* clock = nullptr;
  std::size_t deliveredAtWrite = std::string::npos;
};

bool ReportByte(char c) {
  return c == '\x1b' || c == '[' || c == ';' || c == 'R' || (c >= '0' && c <= '9');
}

std::string WithoutReportBytes(const std::string& text) {
  std::string kept;
  for (char c : text)
    if (!ReportByte(c)) kept += c;
  return kept;
}

// True when `digits` (decimal, of any length) is the number `value` (>= 0):
// a report may carry a column of more digits than an int holds.
bool SameNumber(std::string_view digits, int value) {
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
  return digits == std::to_string(value);
}

// True when `text` holds ESC [ digits ; digits R with a column that passes
// `column` (0: any).
bool HoldsReport(const std::string& text, int column) {
  for (std::size_t at = text.find("\x1b["); at != std::string::npos;
       at = text.find("\x1b[", at + 1)) {
    std::size_t i = at + 2, rowStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == rowStart || i >= text.size() || text[i] != ';') continue;
    std::size_t columnStart = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == columnStart || i >= text.size() || text[i] != 'R') continue;
    if (column == 0 ||
        SameNumber(std::string_view(text).substr(columnStart, i - columnStart), column))
      return true;
  }
  return false;
}

bool IsSubsequence(const std::string& part, const std::string& whole) {
  std::size_t at = 0;
  for (char c : part) {
    at = whole.find(c, at);
    if (at == std::string::npos) return false;
    ++at;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  FuzzDoor fuzz;
  ScriptClock clock;
  clock.start = clock.ms_;
  ProbeLine line;
  line.clock = &clock;
  clock.line = &line;
  const bool telnet = data[0] & 1;
  line.canPeek = data[0] & 2;
  const bool sysopKeys = data[0] & 4;
  // The script: a pause (in steps of 10 ms, up to 2.55 s), a length, bytes.
  long long at = 0;
  for (std::size_t i = 1; i < size;) {
    Chunk chunk;
    at += i == 1 ? 0 : data[i] * 10LL;
    ++i;
    std::size_t length = i < size ? data[i++] : 0;
    for (; length > 0 && i < size; --length) chunk.bytes += static_cast<char>(data[i++]);
    chunk.atMs = at;
    clock.chunks.push_back(chunk);
  }
  CallerChannel channel(line, telnet, false, clock);
  channel.SetAskingTerminal(true);
  PlatformDevices& p = Platform();
  p.clock = &clock;
  p.line = &channel;
  if (!sysopKeys) p.keyboard = nullptr;
  door.callerUtf8Ask = true;
  door.localMode = false;
  door.graphicsMode = kGraphicsAnsi;
  clock.Deliver();  // the first chunk is on the line before the probe

  int code = FuzzRun([] { AskCallerTerminal(); });
  FUZZ_CHECK(code == -1);
  // Within the wait, whatever came.
  FUZZ_CHECK(clock.ms_ - clock.start <= kCallerProbeWaitMs);
  const bool asked = door.callerProbe != kProbeTypedAhead;
  if (asked) {
    FUZZ_CHECK(line.deliveredAtWrite != std::string::npos);
    FUZZ_CHECK(door.callerProbe != kProbeNotAsked);
    // Only a report that came after the probe is the answer.
    // (With telnet on, commands may stand between a report's bytes.)
    const std::string afterProbe = clock.delivered.substr(line.deliveredAtWrite);
    // Keys for the BBS before the answer end the wait without one.
    if (door.callerProbe == kProbeKeysFirst) FUZZ_CHECK(line.canPeek && !door.callerUtf8);
    const bool answer = door.callerProbe == kProbeUtf8 || door.callerProbe == kProbeCp437;
    if (!telnet && answer) FUZZ_CHECK(HoldsReport(afterProbe, 0));
    if (!telnet && door.callerUtf8) FUZZ_CHECK(HoldsReport(afterProbe, 2));
  } else {
    // On a line the door can look into, keys typed before the question keep
    // it from asking: nothing is written, and the keys stay for the key wait.
    FUZZ_CHECK(line.canPeek);
    FUZZ_CHECK(line.deliveredAtWrite == std::string::npos);
    FUZZ_CHECK(!door.callerUtf8);
  }
  // The sysop's keys it took are there for later, in order.
  if (sysopKeys) {
    std::size_t held = 0;
    while (KeyWaiting() && held < 100) {
      FUZZ_CHECK(ReadKeyCode() == 13);  // the fuzz keyboard's Enter
      ++held;
    }
  }

  // The rest of the script comes later; every key is read with the bytes
  // as they came (the answer's character set aside).
  channel.SetUtf8(false);
  clock.ms_ += 1000000;
  clock.Deliver();
  std::string keys;
  // A pass may take bytes that give no key yet (a report, a command); once
  // nothing more comes, the bounds for a half-read report pass.
  for (int idle = 0; idle < 3;) {
    std::uint8_t key = 0;
    std::size_t before = line.input.size();
    if (channel.ReadByte(key)) {
      keys += static_cast<char>(key);
      idle = 0;
    } else if (line.input.size() == before) {
      clock.ms_ += kCursorReportLimitMs + 10;
      ++idle;
    }
  }
  FUZZ_CHECK(line.input.empty());
  if (!telnet) {
    // Nothing made up, nothing out of order; every byte that cannot be part
    // of a report is a key, unless the probe held its most keys and dropped
    // the rest.
    FUZZ_CHECK(IsSubsequence(keys, clock.delivered));
    if (clock.delivered.size() < CallerLine::kHeldKeysMost)
      FUZZ_CHECK(WithoutReportBytes(keys) == WithoutReportBytes(clock.delivered));
  }
  return 0;
}
