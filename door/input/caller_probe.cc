#include "door/input/caller_probe.h"

#include <string>
#include <string_view>

#include "door/input/fossil.h"
#include "door/session/door_session.h"
#include "platform/devices.h"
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
constexpr std::uint8_t kScanAltH = 35;
// The most sysop's key codes kept for after the wait; later ones are dropped.
constexpr std::size_t kSysopKeysMost = 64;

long long MsOfDay() {
  TimeOfDay t = GetSteadyTimeOfDay();  // a set clock neither ends nor stretches the wait
  return ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
}

long long MsSince(long long start) {
  long long waited = MsOfDay() - start;
  return waited < 0 ? waited + kDayMs : waited;  // past midnight
}

// The sysop's side of one pass, as in the key wait: a signal is acted on
// (KeyWaiting looks), and one key is taken. Alt-H hangs up; every other key
// is kept in `keys` for the key wait after the probe.
void TakeSysopKey(std::string& keys) {
  if (!KeyWaiting()) return;
  std::uint8_t code = ReadKeyCode();
  std::string taken(1, static_cast<char>(code));
  if (code == 0 && KeyWaiting()) {
    std::uint8_t scan = ReadKeyCode();
    if (scan == kScanAltH) {
      FossilSetDtr();  // the carrier check that follows ends the wait
      return;
    }
    taken += static_cast<char>(scan);
  }
  if (keys.size() + taken.size() <= kSysopKeysMost) keys += taken;
}

// One pass of the probe's wait: the sysop's key, then one bounded block of
// the caller's bytes. True when the caller's bytes waited.
bool ProbePass(CallerLine& line, std::string& sysopKeys) {
  TakeSysopKey(sysopKeys);
  return line.ReadAnswerPass();
}

}  // namespace

void AskCallerTerminal() {
  door.callerProbe = kProbeNotAsked;
  if (!door.callerUtf8Ask || door.localMode || door.graphicsMode < kGraphicsAnsi) return;
  CallerLine* line = Platform().line;
  if (!line || !line->AnswerWait(true)) return;
  std::string sysopKeys;
  long long start = MsOfDay();
  // What the caller sent before the question: its keys stay keys, and a
  // report in it (an earlier program's, or typed) is no answer. Under a
  // flood this ends after a quarter of the wait.
  while (line->CarrierPresent() && ProbePass(*line, sysopKeys) && !line->AnswerBlocked() &&
         MsSince(start) < kCallerProbeWaitMs / 4) {
  }
  // The caller typed ahead: the door ends on the first key as soon as the
  // picture is up, and an answer would come behind the keys that stay on the
  // line for the BBS. Nothing is asked.
  if (line->AnswerBlocked()) {
    line->AnswerWait(false);
    PutBackKeyCodes(sysopKeys);
    door.callerProbe = kProbeTypedAhead;
    return;
  }
  line->ForgetCursorReports();
  line->Write(kProbe);
  line->Flush();  // the wait below may never reach a WaitForInput under a flood
  int row = 0, column = 0;
  bool answered = false;
  // Every pass is bounded, and a signal, the sysop's keys and the time are
  // looked at between passes, whatever the caller sends.
  for (;;) {
    bool took = ProbePass(*line, sysopKeys);
    if ((answered = line->TakeCursorReport(row, column)) || !line->CarrierPresent() ||
        line->AnswerBlocked())
      break;
    long long waited = MsSince(start);
    if (waited >= kCallerProbeWaitMs) break;
    if (!took) WaitForInput(static_cast<int>(kCallerProbeWaitMs - waited));
  }
  bool keysFirst = line->AnswerBlocked();
  line->AnswerWait(false);
  PutBackKeyCodes(sysopKeys);
  if (!answered) {
    door.callerProbe = keysFirst ? kProbeKeysFirst : kProbeNoAnswer;
    return;
  }
  door.callerUtf8 = column == kUtf8Column;
  door.callerProbe = door.callerUtf8 ? kProbeUtf8 : kProbeCp437;
  line->SetUtf8(door.callerUtf8);
}
