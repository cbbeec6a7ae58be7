#include "door/input/door_read_key.h"

#include "door/input/fossil.h"
#include "door/input/status_bar.h"
#include "door/input/sysop_chat.h"
#include "door/output/door_output.h"
#include "door/output/pipe_codes.h"
#include "door/session/door_session.h"
#include "platform/process/program_end.h"
#include "platform/process/run_log.h"
#include "platform/terminal/console.h"
#include "text/text_helpers.h"

namespace {

constexpr std::uint8_t kScanAltC = 46;
constexpr std::uint8_t kScanAltH = 35;
// Passes between status-bar refreshes: with a pass a millisecond the bar is
// refreshed about once a second. A pass after a wait counts a pass for each
// millisecond that the wait took.
constexpr std::int16_t kPassesPerRefresh = 1000;
// Longest wait for input after a pass that found nothing (ms), whatever is
// due. The minutes and the inactivity limit are counted on the steady time
// of day, so a change of the wall clock or of daylight saving moves no event.
constexpr int kLongestWaitMs = 3600000;

std::int32_t SecondsOf(const TimeOfDay& t) {
  return t.hour * 3600 + t.minute * 60 + t.second;
}

std::int32_t IdleSecondsAt(const TimeOfDay& now) {
  std::int32_t seconds = SecondsOf(now) - door.idleSince;
  // The wait began before midnight: count on across it, so the inactivity
  // watchdog does not fall silent until the next day.
  if (seconds < 0) seconds += 86400;
  return seconds;
}

// Milliseconds from `now` until the whole seconds of the time of day reach
// `seconds` more than now (0 or less: due now).
int MsUntil(const TimeOfDay& now, std::int32_t seconds) {
  return seconds * 1000 - now.hundredths * 10;
}

// How long a pass that found nothing may wait: until the next event that a
// pass acts on without input. Keys, hang-ups reported by the line and
// signals end the wait by themselves; what the keyboard and the line need
// on a timer (a lone Esc, a carrier that must be asked for) WaitForInput
// adds from their DueInMs.
int MsUntilNextEvent() {
  TimeOfDay now = GetSteadyTimeOfDay();
  int ms = kLongestWaitMs;
  auto due = [&ms](int eventMs) { ms = eventMs < ms ? eventMs : ms; };
  // The inactivity watchdog: CheckIdle ends the program once IdleSeconds
  // reaches the limit (the same 16-bit product as there).
  std::int32_t limit = static_cast<std::int16_t>(60 * door.idleLimitMinutes);
  due(MsUntil(now, limit - IdleSecondsAt(now)));
  // The minutes field and the time limit change only when the caller's
  // minutes do: a minute counts once 60 full seconds have passed since the
  // start time's second. On a sysop's screen every such minute shows;
  // headless, only the minute at which the time limit ends the session
  // matters. The refresh that acts on it comes with the 1000th pass, so the
  // wait also spans what the count still lacks. Nothing else on the sysop's
  // screen changes while the door waits.
  if (door.statusBarEnabled) {
    Elapsed used = ElapsedTime(now.hour, now.minute, now.second, door.startHour, door.startMinute,
                               door.startSecond);
    int change = kLongestWaitMs;
    if (used.seconds < 0) {
      // The start lies ahead within the hour (the steady time of day never
      // goes back, but ElapsedTime allows for it): a wait of one minute
      // finds where things stand.
      change = 60000;
    } else if (LocalScreenShown()) {
      change = MsUntil(now, 60 - used.seconds);
    } else if (door.timeLimitEnforced) {
      // MinutesRemaining < lowTimeMinutes from this many minutes used on.
      std::int32_t endMinute = door.minutesLeft - door.lowTimeMinutes + 1;
      std::int32_t usedSeconds = used.hours * 3600 + used.minutes * 60 + used.seconds;
      change = MsUntil(now, endMinute * 60 - usedSeconds);
    }
    int countLacks = kPassesPerRefresh - door.pollCount;
    due(change > countLacks ? change : countLacks);
  }
  return ms > 0 ? ms : 0;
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
  // wait spanned (as many as a refresh needs at most), so the count, and
  // with it the refresh, keeps time.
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
    // to date and wait until the next due event, less when input, a hang-up
    // or a signal arrives, so the loop never spins and an idle door sleeps.
    int waited = WaitForInput(MsUntilNextEvent());
    passes = static_cast<std::int16_t>(waited < 1                   ? 1
                                       : waited > kPassesPerRefresh ? kPassesPerRefresh
                                                                    : waited);
  }
}

void ResetIdleTimer() {
  door.idleSince = SecondsOf(GetSteadyTimeOfDay());
}

std::int32_t IdleSeconds() {
  return IdleSecondsAt(GetSteadyTimeOfDay());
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
  // detections report false). The wait after a pass that found nothing, in
  // DoorReadKey, is what gives the processor away.
}
