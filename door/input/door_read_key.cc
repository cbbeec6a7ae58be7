#include "door/input/door_read_key.h"

#include "door/input/fossil.h"
#include "door/input/status_bar.h"
#include "door/input/sysop_chat.h"
#include "door/output/door_output.h"
#include "door/output/pipe_codes.h"
#include "door/session/door_session.h"
#include "platform/program_end.h"
#include "platform/run_log.h"
#include "platform/terminal/console.h"
#include "text/text_helpers.h"

namespace {

constexpr std::uint8_t kScanAltC = 46;
constexpr std::uint8_t kScanAltH = 35;
// Passes between status-bar refreshes: with a pass a millisecond the bar is
// refreshed about once a second.
constexpr std::int16_t kPassesPerRefresh = 1000;
// Longest wait for input after a pass that found nothing (ms). Input, a
// hang-up on the line and signals end the wait at once; what is left to
// notice by polling (the idle limit, a serial line's carrier detect, a lone
// Esc at the local keyboard) is noticed within this. Each wakeup costs the
// processor far more than the pass itself: a 1 ms wait made an idle door use
// about 3 % of a core, 20 ms about 0.2 %.
constexpr int kPassWaitMs = 20;

std::int32_t SecondsSinceMidnight() {
  TimeOfDay t = GetTimeOfDay();
  return t.hour * 3600 + t.minute * 60 + t.second;
}

// Step 4c: a key from the local keyboard, with the two sysop keys.
void TakeLocalKey(std::uint8_t& key, bool& done) {
  if (!KeyWaiting()) return;
  key = ReadKeyCode();
  if (key != 0 || !KeyWaiting()) {
    done = true;  // an ordinary key; a lone 0 is returned as 0
    return;
  }
  std::uint8_t scan = ReadKeyCode();
  if (scan == kScanAltC && !door.inChat) {
    door.inChat = true;
    if (door.chatHook) {
      door.chatHook();
    } else {
      SysopChat();
    }
    door.inChat = false;
    key = 0;
  } else if (scan == kScanAltC) {
    door.chatEndRequested = true;
    key = 0;
    done = true;
  } else if (scan == kScanAltH) {
    // With a caller, the next pass finds the carrier gone and ends the run.
    if (!door.localMode) FossilSetDtr();
    Delay(1000);
  } else {
    door.pendingScanCode = scan;
    door.scanCodePending = true;
    key = 0;
    done = true;
  }
}

}  // namespace

void DoorReadKey(std::uint8_t& key) {
  if (door.scanCodePending) {
    key = door.pendingScanCode;
    door.scanCodePending = false;
    return;
  }
  key = 0;
  bool done = false;
  door.lastKeyRemote = false;
  ResetIdleTimer();
  // A pass that follows a wait stands for the millisecond passes that the
  // wait spanned, so the count, and with it the refresh, keeps time.
  std::int16_t passes = 1;
  for (;;) {
    // 4a: carrier.
    if (!door.localMode && !CarrierPresent()) {
      ConsoleWriteLine("");
      ConsoleWriteLine("User Hung up!  Returning to BBS!");
      RunLogEndReason("the caller hung up");
      door.carrierLost = true;
      Halt(0);
    }
    // 4b: a byte from the caller; every byte is a key.
    if (!door.localMode && RemoteKeyReady(key)) {
      door.lastKeyRemote = true;
      done = true;
    }
    // 4c: the local keyboard, even when 4b found a byte.
    TakeLocalKey(key, done);
    // 4d: counting, refresh and time limit.
    door.pollCount = static_cast<std::int16_t>(door.pollCount + passes);
    if (door.pollCount >= kPassesPerRefresh) {
      ReleaseTimeSlice();
      if (door.statusBarEnabled) DrawStatusBar();
      door.pollCount = 0;
    }
    // 4e: inactivity.
    if (!done) CheckIdle();
    // 4f.
    if (done) break;
    // The pass found nothing: send what is queued, bring the local screen up
    // to date and wait, less when input arrives, so the loop never spins.
    WaitForInput(kPassWaitMs);
    passes = kPassWaitMs;
  }
}

void ResetIdleTimer() {
  door.idleSince = SecondsSinceMidnight();
}

std::int32_t IdleSeconds() {
  std::int32_t seconds = SecondsSinceMidnight() - door.idleSince;
  // The wait began before midnight: count on across it, so the inactivity
  // watchdog does not fall silent until the next day.
  if (seconds < 0) seconds += 86400;
  return seconds;
}

void CheckIdle() {
  // The limit in seconds as a 16-bit signed product, widened with its sign.
  std::int32_t limit = static_cast<std::int16_t>(60 * door.idleLimitMinutes);
  if (IdleSeconds() < limit) return;
  DoorNewLine();
  PipeWriteLine(PString("|16|12No activity in |11") + IntToText(door.idleLimitMinutes) +
                "|12 minutes - quitting!");
  RunLogEndMessage(PString("No activity in ") + IntToText(door.idleLimitMinutes) +
                   " minutes - quitting!");
  Halt(0);
}

void ReleaseTimeSlice() {
  // There is no DESQview, Windows or OS/2 to hand a slice to here (both
  // detections report false). The wait in each pass of DoorReadKey is what
  // gives the processor away.
}
