#include "door/input/status_bar.h"

#include "door/input/door_read_key.h"
#include "door/output/door_output.h"
#include "door/output/pipe_codes.h"
#include "door/session/door_session.h"
#include "door/session/door_start.h"
#include "platform/process/program_end.h"
#include "platform/process/run_log.h"
#include "platform/terminal/console.h"
#include "text/text_helpers.h"

namespace {

constexpr std::uint8_t kBarRow = 25;
constexpr std::uint8_t kDotColor = 3;           // cyan
constexpr char kDot = static_cast<char>(0xFA);  // code page 437 middle dot
// The caller's name stands in columns 12-42, before the second dot.
constexpr std::uint8_t kNameColumn = 12;
constexpr std::size_t kNameCells = 31;

void BarText(std::uint8_t column, const PString& text, std::uint8_t foreground) {
  WriteScreenCells(column, kBarRow, text, foreground, door.statusBackground);
}

void DrawFixedParts() {
  std::uint8_t fg = door.statusForeground;
  BarText(1, PString(std::string(80, ' ')), fg);
  BarText(1, PString(" Node #") + WordToText(door.nodeNumber), fg);
  BarText(10, PString::OfChar(kDot), kDotColor);
  // Control bytes left out, and cut to its field, whatever the drop file held.
  PString name = WithoutControlBytes(door.userFullName);
  while (name.size() > kNameCells) name.PopBack();
  BarText(kNameColumn, name, fg);
  PString separator = PString(" ") + kDot + " ";
  BarText(43, separator, kDotColor);
  BarText(46, "ALT-C to Chat", fg);
  BarText(59, separator, kDotColor);
  BarText(62, "Time Left:", fg);
}

}  // namespace

void DrawStatusBar() {
  if (door.statusBarStale) {
    DrawFixedParts();
    door.statusBarStale = false;
  }
  PString field = MinutesField(MinutesRemaining());
  if (!field.empty()) BarText(73, field, door.statusForeground);

  // A second reading of the clock decides the time limit.
  if (MinutesRemaining() < door.lowTimeMinutes && door.timeLimitEnforced) {
    RestoreCursor();
    if (door.outOfTimeText.empty()) {
      ConsoleWriteLine("You ran out of time!");  // the sysop's screen only
      RunLogEndMessage("You ran out of time!");
    } else {
      PipeWriteLine(door.outOfTimeText);
      RunLogEndMessage(WithoutPipeCodes(door.outOfTimeText));
    }
    DoorNewLine();
    Halt(0);
  }
  ReleaseTimeSlice();
}

void WriteScreenCells(std::uint8_t column, std::uint8_t row, const PString& text,
                      std::uint8_t foreground, std::uint8_t background) {
  auto attr = static_cast<std::uint8_t>(background * 16 + foreground);
  int first = (row - 1) * ScreenModel::kColumns + (column - 1);
  // No clipping at the right edge: the cell after column 80 is column 1 of
  // the next row. Cells past the end of the screen are dropped.
  for (std::size_t i = 0; i < text.size(); ++i)
    WriteScreenCell(first + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), attr);
}

Elapsed ElapsedTime(std::int32_t laterHour, std::int32_t laterMinute, std::int32_t laterSecond,
                    std::int32_t earlierHour, std::int32_t earlierMinute,
                    std::int32_t earlierSecond) {
  // Only the hours say whether the later time is on the next day.
  if (laterHour < earlierHour) laterHour += 24;
  std::int32_t later = laterHour * 3600 + laterMinute * 60 + laterSecond;
  std::int32_t earlier = earlierHour * 3600 + earlierMinute * 60 + earlierSecond;
  std::int32_t d = later - earlier;
  Elapsed e;
  // Division truncates toward zero, so a negative d (the clock set back
  // within the hour) leaves hours and minutes 0 and keeps its sign in the
  // seconds.
  e.hours = static_cast<std::int16_t>(d >= 3600 ? d / 3600 : 0);
  d -= (d / 3600) * 3600;
  e.minutes = static_cast<std::int16_t>(d >= 60 ? d / 60 : 0);
  d -= (d / 60) * 60;
  e.seconds = static_cast<std::int16_t>(d);
  return e;
}

std::uint16_t MinutesUsed() {
  TimeOfDay now = GetSteadyTimeOfDay();
  Elapsed e = ElapsedTime(now.hour, now.minute, now.second, door.startHour, door.startMinute,
                          door.startSecond);
  return static_cast<std::uint16_t>(60 * e.hours + e.minutes);
}

std::int16_t MinutesRemaining() {
  return static_cast<std::int16_t>(door.minutesLeft - MinutesUsed());
}

PString MinutesField(std::int16_t m) {
  if (m < 0 || m > 999) return PString();
  // Always seven characters: the number and "mins", padded between them.
  PString digits = IntToText(m);
  if (m < 10) return digits + "  mins";
  if (m < 100) return digits + " mins";
  return digits + "mins";
}
