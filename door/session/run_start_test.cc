/*
 * Checks what a run leaves in the system log: the start line with node, caller, drop file, line
 * and character set, and the end line with the reason and the exit code. The table cases write a
 * drop file, start the door through StartNode and then read SystemLogLines; the missing
 * configuration calls DoorStart itself. The start line is expected at index 0, so each case makes
 * its own FreshDoor to begin with an empty log.
 */
#include "door/session/run_start.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "door/session/door_start.h"
#include "door/session/session_test_support.h"
#include "platform/process/command_line.h"
#include "platform/process/program_end.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/fd_helpers.h"
#include "tests/fakes/temp_dir.h"

namespace {

TEST(RunStart, StartLineSaysWhichLineAndWhy) {
  SocketPair socket;
  // The descriptor number is known only at run time, so the /H option, the DOOR32.SYS handle and
  // the expected text are all built from it.
  const std::string fd = std::to_string(socket.door);
  struct Case {
    const char* name;
    std::string type, dropName, dropText;
    std::vector<std::string> extra;
    std::string line;
  };
  const Case cases[] = {
      {"DOOR.SYS on COM1",
       "DOOR.SYS",
       "DOOR.SYS",
       DoorSysText(),
       {},
       "serial device /dev/ttyS0 (the drop file's port COM1, no /H)"},
      {"DOOR.SYS on COM0",
       "DOOR.SYS",
       "DOOR.SYS",
       DoorSysText({{1, "COM0:"}}),
       {},
       "none, a local run (DOOR.SYS line 1 names no port)"},
      {"/H on a socket",
       "DOOR.SYS",
       "DOOR.SYS",
       DoorSysText(),
       {"/H" + fd},
       "socket on descriptor " + fd + " (/H" + fd + ")"},
      {"DORINFO rate 0",
       "DORINFO.DEF",
       "DORINFO1.DEF",
       DorinfoText({{5, "0 BAUD"}}),
       {},
       "none, a local run (DORINFO names no port or no rate)"},
      {"DOOR32.SYS handle",
       "DOOR32.SYS",
       "DOOR32.SYS",
       Door32SysText("2", fd),
       {},
       "socket on descriptor " + fd + " (DOOR32.SYS handle, no /H)"},
      {"DOOR32.SYS comm type 0",
       "DOOR32.SYS",
       "DOOR32.SYS",
       Door32SysText("0", "-1"),
       {},
       "none, a local run (DOOR32.SYS comm type 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    TempDir dir;
    EXPECT_EQ(-1, StartNode(fresh, dir, c.type, c.dropName, c.dropText, c.extra));
    // Exactly one line: DoorStart has returned and the run has not ended, so there is no end line
    // yet.
    ASSERT_EQ(1u, SystemLogLines().size());
    EXPECT_EQ("start: node 1, caller " + std::string(door.userFullName.view()) + ", drop file " +
                  dir.path() + "/" + c.dropName + ", line: " + c.line,
              SystemLogLines()[0]);
  }
}

TEST(RunStart, EndLineGivesTheReasonAndTheCode) {
  struct Case {
    const char* name;
    std::string dropText;
    bool fossil;
    std::string end;
  };
  const Case cases[] = {
      {"no FOSSIL", DoorSysText(), false,
       "end: You need a FOSSIL DRIVER to run this DOOR!, exit code 1"},
      {"time used up", DoorSysText({{1, "COM0:"}, {19, "0"}}), true,
       "end: You ran out of time!, exit code 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    fresh.line.initResult = c.fossil;
    TempDir dir;
    int code = StartNode(fresh, dir, "DOOR.SYS", "DOOR.SYS", c.dropText, {});
    ASSERT_EQ(2u, SystemLogLines().size());
    // A find result of 0 means that the line begins with this text; the drop file and the line
    // after it are not compared here.
    EXPECT_EQ(0u, SystemLogLines()[0].find("start: node 1, caller John Smith"));
    EXPECT_EQ(c.end, SystemLogLines()[1]);
    EXPECT_EQ(c.fossil ? 0 : 1, code);
  }
  {
    // StartNode would write addrex.cfg, so the steps are done by hand. Entering the empty
    // directory makes the relative name resolve there, and the message then names that directory.
    // As no drop file was begun, PendingStartText gives no caller and no chosen line.
    SCOPED_TRACE("missing configuration: the start line says what was known");
    FreshDoor fresh;
    TempDir dir;
    dir.Enter();
    DoorInitDefaults();
    door.configFileName = "addrex.cfg";
    EXPECT_EQ(1, ExitCodeOf([] { DoorStart(); }));
    EXPECT_EQ((std::vector<std::string>{
                  "start: node 1, drop file not read, line: not chosen",
                  "end: HEY! Can't Load \"addrex.cfg\", which is the Config File! (looked in " +
                      dir.path() +
                      ", the door's working directory: a launch line without \"cd\" to the "
                      "directory of addrex.cfg is the usual cause), exit code 1"}),
              SystemLogLines());
  }
  {
    SCOPED_TRACE("a normal end");
    FreshDoor fresh;
    TempDir dir;
    StartNode(fresh, dir, "DOOR.SYS", "DOOR.SYS", DoorSysText(), {});
    // Halt ends the run that StartNode left going, and ExitCodeOf catches the exit so that the
    // test can go on to read the log.
    EXPECT_EQ(0, ExitCodeOf([] { Halt(0); }));
    EXPECT_EQ("end: normal end, exit code 0", SystemLogLines().back());
  }
}

}  // namespace

TEST(RunStart, StartLineSaysWhatTheCallersTerminalAnswered) {
  SocketPair socket;
  const std::string fd = std::to_string(socket.door);
  const std::string line = "socket on descriptor " + fd + " (/H" + fd + ")";
  const std::string local = "none, a local run (DOOR.SYS line 1 names no port)";
  struct Case {
    const char* name;
    std::string answer;  // waiting on the line before the door starts
    std::vector<std::string> extra;
    std::map<int, std::string> doorSys;  // DOOR.SYS lines changed
    std::string ending;
  };
  // The answers are cursor position reports, ESC [ row ; column R: column 2 is taken as UTF-8,
  // column 3 as code page 437. Without /UA a waiting answer changes nothing, and unless /U is
  // given the start line then has no characters part at all.
  const Case cases[] = {
      {"UTF-8",
       "\x1b[1;2R",
       {"/H" + fd, "/UA"},
       {},
       line + ", characters: UTF-8 (the terminal's answer to /UA)"},
      {"code page 437",
       "\x1b[1;3R",
       {"/H" + fd, "/UA"},
       {},
       line + ", characters: code page 437 (the terminal's answer to /UA)"},
      {"no answer",
       "",
       {"/H" + fd, "/UA"},
       {},
       line + ", characters: code page 437 (no answer to /UA)"},
      {"no /UA", "\x1b[1;2R", {"/H" + fd}, {}, line},
      {"/U", "", {"/H" + fd, "/U"}, {}, line + ", characters: UTF-8 (/U)"},
      {"/U0", "", {"/H" + fd, "/U0"}, {}, line},
      {"a local run",
       "",
       {"/UA"},
       {{1, "COM0:"}},
       local + ", characters: code page 437 (/UA not asked: a local run)"},
      {"a caller without ANSI",
       "\x1b[1;2R",
       {"/H" + fd, "/UA"},
       {{20, "NG"}},
       line + ", characters: code page 437 (/UA not asked: the drop file gives the caller no "
              "ANSI)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    TempDir dir;
    fresh.line.answer = c.answer;
    StartNode(fresh, dir, "DOOR.SYS", "DOOR.SYS", DoorSysText(c.doorSys), c.extra);
    ASSERT_LE(1u, SystemLogLines().size());
    const std::string& start = SystemLogLines()[0];
    // Compares from just after the 6 characters of "line: ", which leaves out the temporary path.
    // If that text were missing, npos + 6 would wrap round to 5 and the comparison would fail.
    EXPECT_EQ(c.ending, start.substr(start.find("line: ") + 6));
  }
}
