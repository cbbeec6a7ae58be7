#include "door/input/caller_probe.h"

#include <string>
#include <string_view>

#include "door/session/door_session.h"
#include "platform/devices.h"
#include "platform/line/caller_channel.h"
#include "platform/terminal/console.h"

namespace {

// CR, U+00F1 (n with tilde) in UTF-8, DSR 6 (ESC [6n: report the cursor
// position), then the line erased from column 1. The terminal answers for
// where the cursor was at the request, so the erase can follow at once. The
// character is one cell wide on every UTF-8 terminal, East Asian ones too
// (neutral width, unlike the accented letters of "ambiguous" width), and
// both its bytes are printable in code page 437 and in Latin-1.
constexpr std::string_view kProbe = "\r\xC3\xB1\x1b[6n\r\x1b[K";
// The column a report gives when the terminal read C3 B1 as one character.
constexpr int kUtf8Column = 2;
constexpr long long kDayMs = 24LL * 3600 * 1000;
// A guard against a wait that keeps ending at once (a sysop's key that is
// never taken here): the probe gives up after this many passes.
constexpr int kMostPasses = 10000;

long long MsOfDay() {
  TimeOfDay t = GetSteadyTimeOfDay();  // a set clock neither ends nor stretches the wait
  return ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
}

}  // namespace

void AskCallerTerminal() {
  door.callerProbe = kProbeNotAsked;
  if (!door.callerUtf8Ask || door.localMode || door.graphicsMode < kGraphicsAnsi) return;
  auto* channel = dynamic_cast<CallerChannel*>(Platform().line);
  if (!channel) return;
  channel->Write(kProbe);
  std::string keys;  // the caller's typing while the answer is awaited
  CursorReport report;
  bool answered = false;
  long long start = MsOfDay();
  for (int pass = 0; pass < kMostPasses; ++pass) {
    std::uint8_t key = 0;
    while (!(answered = channel->TakeCursorReport(report)) && channel->ReadByte(key))
      keys += static_cast<char>(key);
    // The last read may have ended with the report.
    if (!answered) answered = channel->TakeCursorReport(report);
    if (answered || !channel->CarrierPresent()) break;
    long long waited = MsOfDay() - start;
    if (waited < 0) waited += kDayMs;  // past midnight
    if (waited >= kCallerProbeWaitMs) break;
    WaitForInput(static_cast<int>(kCallerProbeWaitMs - waited));
  }
  channel->PutBackKeys(keys);
  if (!answered) {
    door.callerProbe = kProbeNoAnswer;
    return;
  }
  door.callerUtf8 = report.column == kUtf8Column;
  door.callerProbe = door.callerUtf8 ? kProbeUtf8 : kProbeCp437;
  channel->SetUtf8(door.callerUtf8);
}
