/*
 * Runs start-up and the exit handler against fakes of the line, screen and clock, then checks what
 * the caller gets, what the local screen shows and how the run ends. Node lays out a node
 * directory and runs DoorStart under ExitCodeOf, where -1 means that start-up returned and any
 * other value is the exit code. The global door and the fakes hold the state, so a new FreshDoor
 * comes first in each run. Exit handler tests go on from a finished start and call Halt, which
 * reaches the handler that DoorStart installed.
 */
#include "door/session/door_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/output/door_output.h"
#include "door/session/door_session.h"
#include "door/session/session_test_support.h"
#include "platform/process/command_line.h"
#include "platform/process/program_end.h"
#include "platform/terminal/console.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/temp_dir.h"

namespace {

// A node directory with addrex.cfg and, when given, a drop file; the door is
// started from it as a BBS would start it (/D pointing there).
struct Node {
  // The type and the file name are separate because they differ for DORINFO: the configuration
  // says DORINFO.DEF, while node 1 reads DORINFO1.DEF. An empty dropName leaves the directory
  // without a drop file.
  Node(const std::string& type, const std::string& dropName, const std::string& dropText) {
    dir.Write("addrex.cfg", ConfigText(type));
    if (!dropName.empty()) dir.Write(dropName, dropText);
    path = "/D" + dir.path();
  }
  int Start(FreshDoor& fresh) {
    fresh.Args({path.c_str()});
    DoorInitDefaults();
    // Must follow DoorInitDefaults, which sets the name to "door.cfg". The full path is needed
    // because the test does not change into the directory.
    door.configFileName = PString(dir.path() + "/addrex.cfg");
    return ExitCodeOf([] { DoorStart(); });
  }
  TempDir dir;
  // The whole /D option. As a member it keeps the pointer given to Args valid for the Node's life,
  // and a test with further options can pass it again.
  std::string path;
};

// Globals, because an exit routine takes no arguments; the test resets both before each case.
int gEarlierRuns = 0;
bool gEarlierSawRestoredScreen = false;

// An exit routine installed before DoorStart, as a run-time library would.
void EarlierExitRoutine() {
  ++gEarlierRuns;
  // Sampled inside the routine, since the order of the two routines shows only at this moment.
  // DoorFatal leaves light red, so after a fatal end 7 means that DoorExitHandler has already run.
  gEarlierSawRestoredScreen = TextAttribute() == 7 && LocalScreen().CursorVisible();
}

// The configuration is read after the exit handler is installed but before the screen is cleared,
// so even this early end restores colours and cursor. localMode is still true then, which keeps
// the handler off the line.
TEST(DoorStart, MissingConfigurationEndsBeforeTheLine) {
  FreshDoor fresh;
  TempDir dir;
  // Makes the bare file name below resolve in an empty directory, so the message shows the name
  // without a path.
  dir.Enter();
  DoorInitDefaults();
  door.configFileName = "addrex.cfg";
  SetCursorShape(7, 6);  // hidden, as a status-bar time-out might leave it
  EXPECT_EQ(1, ExitCodeOf([] { DoorStart(); }));
  EXPECT_EQ("", Row(1));
  EXPECT_EQ("HEY! Can't Load \"addrex.cfg\", which is the Config File!", Row(2));
  EXPECT_EQ(0x0C, LocalScreen().Cell(1, 2).attr);  // light red on black
  EXPECT_EQ(7, TextAttribute());                   // left light grey on black
  EXPECT_EQ((std::pair<int, int>{6, 7}), fresh.terminal.cursorShape);
  EXPECT_TRUE(LocalScreen().CursorVisible());
  EXPECT_EQ(0, fresh.line.inits);
  EXPECT_EQ(nullptr, GetExitProc());
}

TEST(DoorStart, MissingFossilIsFatal) {
  FreshDoor fresh;
  fresh.line.initResult = false;
  Node node("DOOR.SYS", "DOOR.SYS", DoorSysText());
  EXPECT_EQ(1, node.Start(fresh));
  EXPECT_EQ("", Row(1));  // the screen was cleared before the drop file was read
  EXPECT_EQ("You need a FOSSIL DRIVER to run this DOOR!", Row(2));
  EXPECT_EQ(0x0C, LocalScreen().Cell(1, 2).attr);
  EXPECT_EQ(4, fresh.terminal.bells);  // 800 Hz, 1000 Hz, twice
  EXPECT_EQ((std::vector<int>{100, 100, 100, 100, 1000}), fresh.clock.sleeps);
  // localMode is false here, so the exit handler takes its remote branch; even so, nothing may
  // reach a line that failed to open.
  EXPECT_EQ("", fresh.line.All());  // nothing for the caller
  EXPECT_EQ(7, TextAttribute());
}

struct MinutesCase {
  const char* name;
  std::string type;
  std::string dropName;
  std::string dropText;
  std::int16_t minutesLeft;
  int code;  // a negative minutesLeft is time used up: the status bar ends the run
};

// The DOOR.SYS reader caps at 999 itself, while DORINFO leaves that to DoorStart. 65535 is first
// clamped to 32767 and then cut to 999; a plain 16-bit cast would give -1 and end the run. -3
// passes both caps because the comparisons are signed.
TEST(DoorStart, MinutesLeftCappedAt999) {
  const std::vector<MinutesCase> cases = {
      {"DORINFO 1500", "DORINFO.DEF", "DORINFO1.DEF", DorinfoText({{12, "1500"}}), 999, -1},
      {"DORINFO 999", "DORINFO.DEF", "DORINFO1.DEF", DorinfoText({{12, "999"}}), 999, -1},
      {"DORINFO 45", "DORINFO.DEF", "DORINFO1.DEF", DorinfoText({{12, "45"}}), 45, -1},
      // 65535 means unlimited to several BBSes: the largest count, never -1.
      {"DORINFO 65535 is the cap", "DORINFO.DEF", "DORINFO1.DEF", DorinfoText({{12, "65535"}}), 999,
       -1},
      {"DORINFO 40000 is the cap", "DORINFO.DEF", "DORINFO1.DEF", DorinfoText({{12, "40000"}}), 999,
       -1},
      {"DORINFO 32768 is the cap", "DORINFO.DEF", "DORINFO1.DEF", DorinfoText({{12, "32768"}}), 999,
       -1},
      {"DOOR.SYS 1500", "DOOR.SYS", "DOOR.SYS", DoorSysText({{19, "1500"}}), 999, -1},
      {"DOOR.SYS -3", "DOOR.SYS", "DOOR.SYS", DoorSysText({{19, "-3"}}), -3, 0},
  };
  for (const MinutesCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    Node node(c.type, c.dropName, c.dropText);
    EXPECT_EQ(c.code, node.Start(fresh));
    EXPECT_EQ(c.minutesLeft, door.minutesLeft);
  }
}

struct GraphicsCase {
  const char* line20;
  bool ansiEnabled;
  std::string sent;  // to the caller during start-up
  std::uint8_t curForeground;
  std::uint8_t localAttribute;
};

// NG gives a mode below 3, so start-up sends no colour codes and the foreground stays 7. GR and
// RIP both reach 3 or more and take the same branch, which sets colour 14 on 0, attribute 0x0E.
TEST(DoorStart, TerminalModeChoosesAnsi) {
  const std::vector<GraphicsCase> cases = {
      {"NG", false, "", 7, 0x07},
      {"GR", true, "\x1b[1;33m\x1b[40m", 14, 0x0E},  // status bar's yellow on black
      {"RIP", true, "\x1b[1;33m\x1b[40m", 14, 0x0E},
  };
  for (const GraphicsCase& c : cases) {
    SCOPED_TRACE(c.line20);
    FreshDoor fresh;
    Node node("DOOR.SYS", "DOOR.SYS", DoorSysText({{20, c.line20}}));
    ASSERT_EQ(-1, node.Start(fresh));
    EXPECT_FALSE(door.localMode);
    EXPECT_EQ(1, fresh.line.inits);
    EXPECT_EQ(38400u, fresh.line.initRate);
    EXPECT_EQ(c.ansiEnabled, door.ansiEnabled);
    EXPECT_EQ(c.sent, fresh.line.All());
    EXPECT_EQ(c.curForeground, door.curForeground);
    EXPECT_EQ(0, door.curBackground);
    EXPECT_EQ(c.localAttribute, TextAttribute());
  }
}

TEST(DoorStart, SessionDefaults) {
  FreshDoor fresh;
  fresh.clock.Set(13, 45, 30);
  // The fourth character of "COM0" is the digit 0, which means no port and makes the run local.
  Node node("DORINFO.DEF", "DORINFO1.DEF", DorinfoText({{4, "COM0"}}));
  // Text from before the start, so the empty first row below proves that the window was cleared.
  LocalScreen().Write("left over from the BBS");
  ASSERT_EQ(-1, node.Start(fresh));
  EXPECT_EQ("", Row(1));  // cleared
  EXPECT_EQ(1, LocalScreen().WindowTop());
  EXPECT_EQ(24, LocalScreen().WindowBottom());
  EXPECT_EQ(80, LocalScreen().WindowRight());
  EXPECT_EQ(13, door.startHour);
  EXPECT_EQ(45, door.startMinute);
  EXPECT_EQ(30, door.startSecond);
  EXPECT_EQ(13 * 3600 + 45 * 60 + 30, door.idleSince);
  EXPECT_EQ(999, door.maxMinutes);
  EXPECT_EQ(1, door.linesSincePause);
  EXPECT_TRUE(door.timeLimitEnforced);
  EXPECT_EQ(1, door.lowTimeMinutes);
  EXPECT_TRUE(door.localMode);
  EXPECT_EQ(0, fresh.line.inits);
  EXPECT_EQ(&DoorExitHandler, GetExitProc());
}

// NG keeps start-up silent, so the line holds just this test's text and the reset. The reset must
// be written before the flush, or it would stay behind in the queue.
TEST(DoorExitHandler, ConnectedCallerGetsResetAndQueuedOutput) {
  FreshDoor fresh;
  Node node("DOOR.SYS", "DOOR.SYS", DoorSysText({{20, "NG"}}));
  ASSERT_EQ(-1, node.Start(fresh));
  DoorWrite("bye");
  EXPECT_EQ(0, ExitCodeOf([] { Halt(0); }));
  EXPECT_EQ("bye\x1b[0m", fresh.line.sent);  // reset even without ANSI
  EXPECT_EQ("", fresh.line.queued);
  EXPECT_EQ(1, fresh.line.deinits);
  EXPECT_EQ(0, fresh.line.drops);  // released, not hung up
  EXPECT_EQ(7, TextAttribute());
  EXPECT_EQ((std::pair<int, int>{6, 7}), fresh.terminal.cursorShape);
}

TEST(DoorExitHandler, GoneCallerLosesQueuedOutput) {
  FreshDoor fresh;
  Node node("DOOR.SYS", "DOOR.SYS", DoorSysText({{20, "GR"}}));
  ASSERT_EQ(-1, node.Start(fresh));
  // With GR, start-up has sent colour codes; dropping them here lets the empty check below speak
  // for the exit alone.
  fresh.line.sent.clear();
  DoorWrite("bye");
  // Carrier goes after the write, so the handler finds output waiting and has to purge it rather
  // than flush it.
  fresh.line.carrier = false;
  EXPECT_EQ(0, ExitCodeOf([] { Halt(0); }));
  EXPECT_EQ("", fresh.line.sent);
  EXPECT_EQ("", fresh.line.queued);
  EXPECT_EQ(1, fresh.line.deinits);
}

TEST(DoorExitHandler, LocalRunLeavesTheLineAlone) {
  FreshDoor fresh;
  // "COM0:" loses its first three characters and then the colon, which leaves "0": port 0, a local
  // run.
  Node node("DOOR.SYS", "DOOR.SYS", DoorSysText({{1, "COM0:"}}));
  ASSERT_EQ(-1, node.Start(fresh));
  EXPECT_EQ(0, ExitCodeOf([] { Halt(0); }));
  EXPECT_EQ(0, fresh.line.inits);
  EXPECT_EQ(0, fresh.line.deinits);
}

struct EndCase {
  const char* name;
  std::string config;  // empty: no configuration file
  std::string dropText;
  int code;
};

// DoorStart saves the earlier routine and DoorExitHandler puts it back as its last step, so the
// program's end can go on to it. The failing cases stop start-up at different points, all of them
// after that save.
TEST(DoorExitHandler, EarlierExitRoutineRunsAfterIt) {
  const std::vector<EndCase> cases = {
      {"missing configuration", "", "", 1},
      {"bad drop-file type", ConfigText("PCBOARD.SYS"), "", 1},
      {"bad rate", ConfigText("DOOR.SYS", "1200"), "", 1},
      {"missing drop file", ConfigText("DOOR.SYS"), "", 1},
      {"normal end", ConfigText("DOOR.SYS"), DoorSysText(), 0},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    TempDir dir;
    if (!c.config.empty()) dir.Write("addrex.cfg", c.config);
    if (!c.dropText.empty()) dir.Write("DOOR.SYS", c.dropText);
    std::string path = "/D" + dir.path();
    fresh.Args({path.c_str()});
    DoorInitDefaults();
    door.configFileName = PString(dir.path() + "/addrex.cfg");
    gEarlierRuns = 0;
    gEarlierSawRestoredScreen = false;
    // Must come before DoorStart, which saves whatever routine is installed at that moment.
    SetExitProc(EarlierExitRoutine);
    int code = ExitCodeOf([] {
      DoorStart();
      // Reached only when start-up succeeds; the failing cases have already ended with code 1.
      Halt(0);
    });
    EXPECT_EQ(c.code, code);
    EXPECT_EQ(1, gEarlierRuns);
    EXPECT_TRUE(gEarlierSawRestoredScreen);  // DoorExitHandler ran first
    EXPECT_EQ(nullptr, GetExitProc());
  }
}

}  // namespace

// A /H that names no descriptor ends the door before the drop file is read:
// it never falls back to the serial device that the drop file names.
TEST(DoorStart, MalformedLineHandleIsFatal) {
  struct Case {
    const char* option;
    // The option as the message quotes it, in upper case: /Habc is shown as /HABC.
    const char* shown;  // "" when the door runs
  };
  constexpr Case kCases[] = {
      {"/H", "/H"},
      {"/Habc", "/HABC"},
      {"/H-1", "/H-1"},
      {"/H+3", "/H+3"},
      {"/H3x", "/H3X"},
      {"/H$10", "/H$10"},
      {"/H99999999999", "/H99999999999"},
      {"/H3", ""},
      {"/h0", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.option);
    FreshDoor fresh;
    Node node("DOOR.SYS", "DOOR.SYS", DoorSysText());
    // Node::Start passes /D alone, so its steps are repeated here, in the same order, with the /H
    // option added.
    fresh.Args({node.path.c_str(), c.option});
    DoorInitDefaults();
    door.configFileName = PString(node.dir.path() + "/addrex.cfg");
    int code = ExitCodeOf([] { DoorStart(); });
    if (*c.shown) {
      EXPECT_EQ(1, code);
      EXPECT_EQ(std::string("Bad line handle \"") + c.shown +
                    "\": give /H<descriptor>, or /H0 for stdin/stdout.",
                Row(2));
      EXPECT_EQ(0, fresh.line.inits);  // no line of any kind was opened
      EXPECT_EQ("", door.userFullName.str());
    } else {
      EXPECT_EQ(-1, code);
      EXPECT_EQ(1, fresh.line.inits);
    }
  }
}

TEST(DoorStart, DropFileRatesAbove16BitsReachTheLine) {
  struct RateCase {
    const char* name;
    const char* type;
    const char* dropName;
    std::string dropText;
    std::uint32_t rate;
  };
  const RateCase cases[] = {
      {"DOOR.SYS 115200", "DOOR.SYS", "DOOR.SYS", DoorSysText({{5, "115200"}}), 115200},
      {"DOOR.SYS 230400", "DOOR.SYS", "DOOR.SYS", DoorSysText({{5, "230400"}}), 230400},
      {"DOOR.SYS 921600", "DOOR.SYS", "DOOR.SYS", DoorSysText({{5, "921600"}}), 921600},
      {"DORINFO 460800", "DORINFO.DEF", "DORINFO1.DEF", DorinfoText({{5, "460800 BAUD,N,8,1"}}),
       460800},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    Node node(c.type, c.dropName, c.dropText);
    ASSERT_EQ(-1, node.Start(fresh));
    EXPECT_EQ(c.rate, fresh.line.initRate);
    // 115200 - 65536 = 49664 is what this field holds, while the line gets its rate from the
    // 32-bit dropFileRate.
    EXPECT_EQ(static_cast<std::uint16_t>(c.rate), door.baudRate);  // the FOSSIL field keeps 16 bits
  }
}

// Malformed lines stop the run while addrex.ports is read, before the drop file, so they are fatal
// in a local run too. A device is checked only after the drop file has named the port: /dev/null
// under COM2 passes unnoticed because the caller is on COM1.
TEST(DoorStart, PortFileProblemsEndTheRunBeforeTheLineIsOpened) {
  struct PortFileCase {
    const char* name;
    std::string ports;  // addrex.ports; "@" stands for the node's directory
    std::string dropText;
    std::string message;  // "@" stands for the node's directory
  };
  const PortFileCase cases[] = {
      {"a malformed line", "# modem\nCOM1 /dev/ttyUSB0 fast\n", DoorSysText(),
       "@/addrex.ports line 2 (COM1 /dev/ttyUSB0 fast): \"fast\" after the device is not rtscts, "
       "the one setting there is."},
      {"a malformed line, in a local run too", "COM1\n", DoorSysText({{1, "COM0:"}}),
       "@/addrex.ports line 1 (COM1): no device after COM1."},
      {"the port's device is missing", "COM1 @/ttyUSB0\n", DoorSysText(),
       "@/addrex.ports line 1 (COM1 @/ttyUSB0): @/ttyUSB0 does not exist."},
      {"the port's device is a file", "COM2 /dev/null\nCOM1 addrex.cfg\n", DoorSysText(),
       "@/addrex.ports line 2 (COM1 addrex.cfg): @/addrex.cfg is not a terminal."},
  };
  auto filled = [](std::string text, const std::string& dir) {
    // The search resumes behind the inserted directory, so an "@" inside the directory's own name
    // is not replaced again without end.
    for (std::size_t at = text.find('@'); at != std::string::npos;
         at = text.find('@', at + dir.size()))
      text.replace(at, 1, dir);
    return text;
  };
  for (const PortFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    Node node("DOOR.SYS", "DOOR.SYS", c.dropText);
    node.dir.Write("addrex.ports", filled(c.ports, node.dir.path()));
    EXPECT_EQ(1, node.Start(fresh));
    EXPECT_EQ(0, fresh.line.inits);
    EXPECT_EQ("", fresh.line.All());
    EXPECT_EQ("end: " + filled(c.message, node.dir.path()) + ", exit code 1",
              SystemLogLines().back());
  }
}

// A problem the line reports while it still opens must not stop the run. The note comes first
// because the start line is logged after FossilInit, and there is no end line yet since nothing
// has called Halt.
TEST(DoorStart, WhatTheLineReportsIsANote) {
  FreshDoor fresh;
  fresh.line.problem =
      "no lock file for /dev/ttyUSB0 (cannot write in /var/lock: Permission denied)";
  Node node("DOOR.SYS", "DOOR.SYS", DoorSysText());
  ASSERT_EQ(-1, node.Start(fresh));
  ASSERT_EQ(2u, SystemLogLines().size());
  EXPECT_EQ("note: " + fresh.line.problem, SystemLogLines()[0]);
}
