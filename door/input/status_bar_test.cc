/*
 * Checks the status bar on local row 25, the time accounting behind it and the end of a session
 * whose time is up. For the bar, a FreshDoor comes first, then BarDoor fills the shared door
 * record and sets the fake clock to the start time. DrawStatusBar works from that record and the
 * clock, and the expectations read LocalScreen, door and the fake line. Calls that may end the
 * session run inside ExitCodeOf.
 */
#include "door/input/status_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/input/fossil.h"
#include "door/session/door_session.h"
#include "platform/terminal/console.h"
#include "tests/fakes/fakes.h"

namespace {

constexpr std::uint8_t kBarAttr = 5 * 16 + 14;  // yellow on magenta
constexpr std::uint8_t kDotAttr = 5 * 16 + 3;   // cyan on magenta

// The record as DoorStart leaves it for node 1, JOHN SMITH, 42 minutes,
// started at 10:00:00.
void BarDoor(FreshDoor& fresh) {
  // The clock stands at door.startHour, so no minutes are used yet and MinutesRemaining equals
  // minutesLeft, the 42 that BarRow expects.
  fresh.clock.Set(10, 0, 0);
  door.statusForeground = 14;
  door.statusBackground = 5;
  door.statusBarEnabled = true;
  door.statusBarStale = true;
  door.nodeNumber = 1;
  door.userFullName = "JOHN SMITH";
  door.minutesLeft = 42;
  door.startHour = 10;
  door.timeLimitEnforced = true;
  door.lowTimeMinutes = 1;
  SetWindow(1, 1, 80, 24);
}

// Overwrites text.size() characters, so the row stays 80 long provided the text ends by column 80.
void Place(std::string& row, int column, std::string_view text) {
  row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
}

// The bar's row for a door with 42 minutes left on node 1, the name as shown.
std::string BarRow(const std::string& shownName) {
  std::string expected(80, ' ');
  Place(expected, 1, " Node #1");
  Place(expected, 10, "\xFA");
  // A name of up to 31 characters fits here, columns 12-42; the next separator begins at 43.
  Place(expected, 12, shownName);
  Place(expected, 43, " \xFA ");
  Place(expected, 46, "ALT-C to Chat");
  Place(expected, 59, " \xFA ");
  Place(expected, 62, "Time Left:");
  Place(expected, 73, "42 mins");
  return expected;
}

}  // namespace

TEST(StatusBar, FixedPartsAndMinutes) {
  FreshDoor fresh;
  BarDoor(fresh);
  DrawStatusBar();
  EXPECT_EQ(BarRow("JOHN SMITH"), LocalScreen().RowText(25));
  for (int column = 1; column <= 80; ++column) {
    SCOPED_TRACE(column);
    // The dot, and the spaces around the two later dots, are cyan.
    bool dot = column == 10 || (column >= 43 && column <= 45) || (column >= 59 && column <= 61);
    EXPECT_EQ(dot ? kDotAttr : kBarAttr, LocalScreen().Cell(column, 25).attr);
  }
  EXPECT_FALSE(door.statusBarStale);
  EXPECT_EQ(1, LocalScreen().CursorX());  // the cursor does not move
  EXPECT_EQ(1, LocalScreen().CursorY());
}

// Whatever the name, the bar's fields hold: control bytes are left out, a
// long name is cut to columns 12-42, and "Time Left: 42 mins" stays.
TEST(StatusBar, NameStaysInItsField) {
  struct NameCase {
    const char* name;
    std::string fullName;
    std::string shown;
  };
  // Control bytes go before the cut to 31: in the last case CR and LF leave room for one b after
  // 30 a. ESC is dropped, but the printable rest of its sequence stays. The literal is split
  // because \x7f would take the D of Doe as another hex digit.
  const std::vector<NameCase> cases = {
      {"255 bytes", std::string(255, 'N'), std::string(31, 'N')},
      {"31 bytes fill the field", std::string(31, 'M'), std::string(31, 'M')},
      {"control bytes",
       "Jo\x1b[1;1f\b\t\f\x7f"
       "Doe",
       "Jo[1;1fDoe"},
      {"control bytes and 255 bytes", std::string(30, 'a') + "\r\n" + std::string(223, 'b'),
       std::string(30, 'a') + "b"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    BarDoor(fresh);
    door.userFullName = PString(c.fullName);
    DrawStatusBar();
    EXPECT_EQ(BarRow(c.shown), LocalScreen().RowText(25));
    EXPECT_EQ(std::string(80, ' '), LocalScreen().RowText(24));
  }
}

TEST(StatusBar, RefreshRewritesOnlyTheMinutesField) {
  FreshDoor fresh;
  BarDoor(fresh);
  DrawStatusBar();
  // Cells count from 0: 24 * 80 + 19 = 1939. That cell holds the T of SMITH, so the X survives
  // only if the second draw skips the fixed parts.
  WriteScreenCell(24 * 80 + 19, 'X', 7);  // column 20 of the bar
  fresh.clock.Set(10, 3, 0);
  DrawStatusBar();
  EXPECT_EQ("39 mins", LocalScreen().RowText(25).substr(72, 7));
  EXPECT_EQ('X', LocalScreen().Cell(20, 25).ch);
}

struct FieldCase {
  std::int16_t minutes;
  const char* field;
};
// Digits are padded on the right to three places before "mins", so a shorter number fully covers a
// longer one. -1 and 1000 are the nearest values outside the range.
constexpr FieldCase kFieldCases[] = {
    {0, "0  mins"},   {9, "9  mins"},   {10, "10 mins"}, {99, "99 mins"},
    {100, "100mins"}, {999, "999mins"}, {-1, ""},        {1000, ""},
};

TEST(StatusBar, MinutesField) {
  for (const FieldCase& c : kFieldCases) {
    SCOPED_TRACE(c.minutes);
    EXPECT_EQ(c.field, MinutesField(c.minutes).str());
  }
}

TEST(StatusBar, MinutesOutsideTheFieldKeepWhatItShowed) {
  FreshDoor fresh;
  BarDoor(fresh);
  // 1500 gives an empty field, so nothing is written and the blanks stay, as the 120 does later
  // when -3 follows.
  door.minutesLeft = 1500;
  DrawStatusBar();
  EXPECT_EQ("       ", LocalScreen().RowText(25).substr(72, 7));
  door.minutesLeft = 120;
  DrawStatusBar();
  // With the limit enforced, -3 is below lowTimeMinutes and the draw would end the session
  // instead.
  door.timeLimitEnforced = false;
  door.minutesLeft = -3;
  DrawStatusBar();
  EXPECT_EQ("120mins", LocalScreen().RowText(25).substr(72, 7));
}

TEST(StatusBar, ThreeDigitNodeLosesItsLastDigitToTheDot) {
  FreshDoor fresh;
  BarDoor(fresh);
  // " Node #123" takes columns 1-10, and the dot ends up on top in column 10.
  door.nodeNumber = 123;
  DrawStatusBar();
  EXPECT_EQ(" Node #12\xFA", LocalScreen().RowText(25).substr(0, 10));
}

TEST(StatusBar, TimeUpEndsWithMessageOnTheLocalScreenOnly) {
  FreshDoor fresh;
  BarDoor(fresh);
  door.minutesLeft = 0;
  door.localMode = false;
  ASSERT_TRUE(FossilInit());
  SetCursorShape(8, 0);
  EXPECT_EQ(0, ExitCodeOf([] { DrawStatusBar(); }));
  EXPECT_EQ("You ran out of time!", LocalScreen().RowText(1).substr(0, 20));
  EXPECT_EQ("\r\n", fresh.line.All());  // only the line end of DoorNewLine
  EXPECT_EQ(std::make_pair(6, 7), fresh.terminal.cursorShape);
}

TEST(StatusBar, TimeUpWithOwnTextOnBothSides) {
  FreshDoor fresh;
  BarDoor(fresh);
  door.minutesLeft = 0;
  door.localMode = false;
  door.ansiEnabled = true;
  // Pipe code 12 becomes ESC[1;31m for the caller. A custom text reaches both sides and brings one
  // more CR LF than the built-in message does.
  door.outOfTimeText = "|12Bye";
  ASSERT_TRUE(FossilInit());
  EXPECT_EQ(0, ExitCodeOf([] { DrawStatusBar(); }));
  EXPECT_EQ("\x1b[1;31mBye\r\n\r\n", fresh.line.All());
  EXPECT_EQ("Bye", LocalScreen().RowText(1).substr(0, 3));
}

TEST(StatusBar, EndsWhenFewerMinutesThanTheLowLimitRemain) {
  struct Case {
    std::uint8_t low;
    std::int16_t left;
    bool timeLimit;
    int exitCode;
  };
  // The session ends when left < low and the limit is enforced: with low 5, 5 minutes go on and 4
  // end it. Exit code -1 stands for a draw that returned normally.
  constexpr Case kCases[] = {{1, 1, true, -1}, {1, 0, true, 0},   {5, 5, true, -1},
                             {5, 4, true, 0},  {1, 0, false, -1}, {1, -1, true, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "low " << int(c.low) << ", left " << c.left);
    FreshDoor fresh;
    BarDoor(fresh);
    door.lowTimeMinutes = c.low;
    door.minutesLeft = c.left;
    door.timeLimitEnforced = c.timeLimit;
    EXPECT_EQ(c.exitCode, ExitCodeOf([] { DrawStatusBar(); }));
  }
}

TEST(StatusBar, WriteScreenCellsRunsOnAndDropsPastTheScreen) {
  FreshDoor fresh;
  WriteScreenCells(79, 24, "abcd", 1, 2);
  EXPECT_EQ('a', LocalScreen().Cell(79, 24).ch);
  EXPECT_EQ('b', LocalScreen().Cell(80, 24).ch);
  EXPECT_EQ('c', LocalScreen().Cell(1, 25).ch);
  EXPECT_EQ('d', LocalScreen().Cell(2, 25).ch);
  EXPECT_EQ(2 * 16 + 1, LocalScreen().Cell(2, 25).attr);
  // Two z fit, in columns 79 and 80; the other 253 fall past the last cell.
  WriteScreenCells(79, 25, PString(std::string(255, 'z')), 14, 5);  // no harm past the end
  EXPECT_EQ('z', LocalScreen().Cell(80, 25).ch);
  EXPECT_EQ('a', LocalScreen().Cell(79, 24).ch);
  WriteScreenCells(5, 5, "", 14, 5);
  EXPECT_EQ(ScreenCell{}, LocalScreen().Cell(5, 5));
}

struct ElapsedCase {
  const char* name;
  int later[3], earlier[3];
  int hours, minutes, seconds;
};
// A later hour below the earlier one counts as the next day: 9:59:59 after 10:00:00 gives 86399
// seconds, or 23:59:59. Within the same hour no day is added; the minutes then come out as 0 and
// the seconds keep the signed remainder of 60, so -90 gives -30 and -600 gives 0.
constexpr ElapsedCase kElapsedCases[] = {
    {"same time", {10, 0, 0}, {10, 0, 0}, 0, 0, 0},
    {"59 seconds", {10, 1, 49}, {10, 0, 50}, 0, 0, 59},
    {"one minute", {10, 1, 50}, {10, 0, 50}, 0, 1, 0},
    {"two hours", {12, 0, 0}, {10, 0, 0}, 2, 0, 0},
    {"across midnight", {0, 10, 0}, {23, 50, 0}, 0, 20, 0},
    {"an hour back is the next day", {9, 59, 59}, {10, 0, 0}, 23, 59, 59},
    {"set back within the hour", {10, 20, 0}, {10, 30, 0}, 0, 0, 0},
    {"one second back keeps the sign", {10, 29, 59}, {10, 30, 0}, 0, 0, -1},
    {"90 seconds back", {10, 28, 30}, {10, 30, 0}, 0, 0, -30},
};

TEST(ElapsedTime, Table) {
  for (const ElapsedCase& c : kElapsedCases) {
    SCOPED_TRACE(c.name);
    Elapsed e =
        ElapsedTime(c.later[0], c.later[1], c.later[2], c.earlier[0], c.earlier[1], c.earlier[2]);
    EXPECT_EQ(c.hours, e.hours);
    EXPECT_EQ(c.minutes, e.minutes);
    EXPECT_EQ(c.seconds, e.seconds);
  }
}

struct UsedCase {
  const char* name;
  int start[3];
  long long nowMs;  // fake clock, ms from the start day's midnight
  int used;
};
constexpr long long At(int h, int m, int s) {
  return ((h * 60LL + m) * 60 + s) * 1000;
}
constexpr long long kDay = At(24, 0, 0);
// Whole minutes count, by time of day: 59.99 seconds make 0, and a full day between start and now
// drops out, leaving 5 of 1445 minutes. A clock set back gives 0.
constexpr UsedCase kUsedCases[] = {
    {"across midnight", {23, 50, 0}, kDay + At(0, 10, 0), 20},
    {"59 seconds", {10, 0, 50}, At(10, 1, 49), 0},
    {"60 seconds", {10, 0, 50}, At(10, 1, 50), 1},
    {"clock set back", {10, 30, 0}, At(10, 20, 0), 0},
    {"a day and five minutes counts from 0 again", {10, 0, 0}, kDay + At(10, 5, 0), 5},
    {"hundredths do not count", {10, 0, 0}, At(10, 0, 59) + 990, 0},
};

TEST(MinutesUsed, EdgeList) {
  for (const UsedCase& c : kUsedCases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    door.startHour = static_cast<std::uint16_t>(c.start[0]);
    door.startMinute = static_cast<std::uint16_t>(c.start[1]);
    door.startSecond = static_cast<std::uint16_t>(c.start[2]);
    fresh.clock.ms_ = c.nowMs;
    EXPECT_EQ(c.used, MinutesUsed());
    door.minutesLeft = 3;
    // The result may go below 0: 20 minutes used out of 3 leave -17.
    EXPECT_EQ(3 - c.used, MinutesRemaining());
  }
}
