// Which line the caller is on once the drop file has been read: /H wins, a
// DOOR32.SYS handle next, then standard input and output when they are the
// caller's line by what they are (a fake answers for them here), and the
// drop file's port last. The start line says which and why.
#include "door/session/line_choice.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "door/session/session_test_support.h"
#include "platform/process/run_log.h"
#include "tests/fakes/error_pipe.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/fd_helpers.h"
#include "tests/fakes/temp_dir.h"

namespace {

bool gStandardIoIsLine = false;
std::string gWhyNot;  // what the fake says of standard input and output
int gOpenedHandle = -2;
int gOpenedPort = -2;

bool FakeStandardIo(std::string& whyNot) {
  whyNot = gStandardIoIsLine ? "" : gWhyNot;
  return gStandardIoIsLine;
}

// Notes what the door asked for. No line stands behind a port or handle of
// -1, as with the real opener.
CallerLine* NoteOpen(int handle, int commPort) {
  gOpenedHandle = handle;
  gOpenedPort = commPort;
  static FakeLine line;
  line = FakeLine();
  return handle < 0 && commPort < 0 ? nullptr : &line;
}

// Puts the fakes in: standard input and output are the caller's line or
// not (and why not), and the opener notes what it is asked for.
void FakeLineChoice(bool standardIoIsLine, const std::string& whyNot) {
  Platform().openLine = NoteOpen;
  Platform().standardIoIsCallersLine = FakeStandardIo;
  gStandardIoIsLine = standardIoIsLine;
  gWhyNot = whyNot;
  gOpenedHandle = gOpenedPort = -2;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

TEST(ChooseCallerLine, StandardIoWhenTheDropFileNamesACallerElsewhere) {
  SocketPair socket;
  const std::string fd = std::to_string(socket.door);
  struct Case {
    const char* name;
    std::string type, dropName, dropText;
    std::vector<std::string> extra;
    bool standardIoIsLine;
    int code;          // -1: DoorStart returned
    int handle, port;  // what the line was opened for; -2: not opened
    bool consoleKept;  // the sysop's terminal and keyboard stay
    std::string line;  // the end of the start line
    std::string said;  // on standard error
  };
  const std::string hint =
      "addrex: DOOR32.SYS names no socket or terminal for the caller (comm type 2, handle -1: "
      "not open): give /H0 for a BBS that runs doors on standard input and output\n";
  const Case cases[] = {
      {"DOOR.SYS COM1, standard input and output are the line",
       "DOOR.SYS",
       "DOOR.SYS",
       DoorSysText(),
       {},
       true,
       -1,
       0,
       0,
       false,
       " on standard input and output (found there: the drop file names COM1, no /H)",
       ""},
      {"DOOR.SYS COM2, they are not",
       "DOOR.SYS",
       "DOOR.SYS",
       DoorSysText({{1, "COM2:"}}),
       {},
       false,
       -1,
       -1,
       1,
       true,
       "serial device /dev/ttyS1 (the drop file's port COM2, no /H)",
       ""},
      {"DORINFO COM1 at 57600",
       "DORINFO.DEF",
       "DORINFO1.DEF",
       DorinfoText({{5, "57600"}}),
       {},
       true,
       -1,
       0,
       0,
       false,
       " on standard input and output (found there: the drop file names COM1, no /H)",
       ""},
      {"DOOR32.SYS handle -1, they are the line",
       "DOOR32.SYS",
       "DOOR32.SYS",
       Door32SysText("2", "-1"),
       {},
       true,
       -1,
       0,
       -1,
       false,
       " on standard input and output (found there: DOOR32.SYS names no usable handle, no /H)",
       ""},
      {"DOOR32.SYS handle -1, they are not",
       "DOOR32.SYS",
       "DOOR32.SYS",
       Door32SysText("2", "-1"),
       {},
       false,
       1,
       -1,
       -1,
       true,
       "none (DOOR32.SYS names no socket or terminal, no /H)",
       hint + "addrex: You need a FOSSIL DRIVER to run this DOOR!\n"},
      {"DOOR32.SYS handle of a socket",
       "DOOR32.SYS",
       "DOOR32.SYS",
       Door32SysText("2", fd),
       {},
       true,
       -1,
       socket.door,
       -1,
       true,
       "socket on descriptor " + fd + " (DOOR32.SYS handle, no /H)",
       ""},
      {"/H wins",
       "DOOR.SYS",
       "DOOR.SYS",
       DoorSysText(),
       {"/H" + fd},
       true,
       -1,
       socket.door,
       0,
       true,
       "socket on descriptor " + fd + " (/H" + fd + ")",
       ""},
      {"a local DOOR.SYS stays local",
       "DOOR.SYS",
       "DOOR.SYS",
       DoorSysText({{1, "COM0:"}}),
       {},
       true,
       -1,
       -2,
       -2,
       true,
       "none, a local run (DOOR.SYS line 1 names no port)",
       ""},
      {"a DORINFO rate of LOCAL stays local",
       "DORINFO.DEF",
       "DORINFO1.DEF",
       DorinfoText({{5, "LOCAL"}}),
       {},
       true,
       -1,
       -2,
       -2,
       true,
       "none, a local run (DORINFO names no port or no rate)",
       ""},
      {"DOOR32.SYS comm type 0 stays local",
       "DOOR32.SYS",
       "DOOR32.SYS",
       Door32SysText("0", "-1"),
       {},
       true,
       -1,
       -2,
       -2,
       true,
       "none, a local run (DOOR32.SYS comm type 0)",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    ErrorPipe err;
    SetRunLogForTest(RecordSystemLog, err.write);
    FakeLineChoice(c.standardIoIsLine, "");
    TempDir dir;
    EXPECT_EQ(c.code, StartNode(fresh, dir, c.type, c.dropName, c.dropText, c.extra));
    EXPECT_EQ(c.handle, gOpenedHandle);
    EXPECT_EQ(c.port, gOpenedPort);
    EXPECT_EQ(c.consoleKept, Platform().terminal == &fresh.terminal);
    EXPECT_EQ(c.consoleKept, Platform().keyboard == &fresh.keyboard);
    EXPECT_EQ(c.consoleKept ? 0 : 1, fresh.terminal.releases);
    if (!c.consoleKept) {
      EXPECT_EQ(0, fresh.terminal.presents);  // nothing was drawn on it
    }
    ASSERT_FALSE(SystemLogLines().empty());
    EXPECT_TRUE(EndsWith(SystemLogLines()[0], c.line)) << SystemLogLines()[0];
    EXPECT_EQ(c.said, err.Said());
  }
}

// A /H descriptor that cannot carry a conversation gets a hint that says
// what it is; the opener then refuses it.
TEST(ChooseCallerLine, HintForAHandleThatIsNoLine) {
  int datagram[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, datagram));
  const std::string fd = std::to_string(datagram[0]);
  FreshDoor fresh;
  ErrorPipe err;
  SetRunLogForTest(RecordSystemLog, err.write);
  TempDir dir;
  StartNode(fresh, dir, "DOOR.SYS", "DOOR.SYS", DoorSysText(), {"/H" + fd});
  EXPECT_EQ("addrex: /H" + fd + " names no terminal, pipe or connected stream socket (descriptor " +
                fd +
                ": datagram socket): give the descriptor of the caller's connection, or /H0 for "
                "standard input and output\n",
            err.Said());
  close(datagram[0]);
  close(datagram[1]);
}

// The drop file's serial port is taken while a terminal or socket on
// standard input or output was not: the sysop is told what was there, why it
// was not taken and what to give, on standard error and in the logs, before
// the device is opened. Nothing is said when nothing there looked like a
// caller, nor for a DOOR32.SYS, which names no port and gets its own hint.
TEST(ChooseCallerLine, NoticeWhenThePortIsTakenOverATerminalOrSocket) {
  const std::string seen = "standard input and output are a terminal (/dev/pts/9), seen so";
  const std::string notice = seen +
                             "; the caller is taken to be on the drop file's port COM1 "
                             "(/dev/ttyS0): if the caller is on standard input and output, give "
                             "/H0, or exec the door in the launch line";
  struct Case {
    const char* name;
    std::string type, dropName, dropText, whyNot;
    bool noted;
  };
  const Case cases[] = {
      {"DOOR.SYS, a terminal seen", "DOOR.SYS", "DOOR.SYS", DoorSysText(), seen, true},
      {"DOOR.SYS, nothing like a caller seen", "DOOR.SYS", "DOOR.SYS", DoorSysText(), "", false},
      {"DOOR32.SYS gets its own hint", "DOOR32.SYS", "DOOR32.SYS", Door32SysText("2", "-1"), seen,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    ErrorPipe err;
    SetRunLogForTest(RecordSystemLog, err.write);
    FakeLineChoice(false, c.whyNot);
    TempDir dir;
    StartNode(fresh, dir, c.type, c.dropName, c.dropText, {});
    ASSERT_FALSE(SystemLogLines().empty());
    if (c.noted) {
      EXPECT_EQ("addrex: " + notice + "\n", err.Said());
      EXPECT_EQ("note: " + notice, SystemLogLines()[0]);
      EXPECT_EQ(0, SystemLogLines()[1].rfind("start: ", 0)) << SystemLogLines()[1];
    } else {
      EXPECT_EQ(std::string::npos, err.Said().find(seen)) << err.Said();
      EXPECT_EQ(0, SystemLogLines()[0].rfind("start: ", 0)) << SystemLogLines()[0];
    }
  }
}

// A local run with neither a terminal nor a keyboard of the sysop's ends at
// once, before the local log-in would ask for a name; one with either goes on.
TEST(ChooseCallerLine, LocalRunWithoutTheSysopsTerminalEnds) {
  const std::string said =
      "addrex: A local run needs the sysop's terminal on standard input or output; there is "
      "none, so nobody could see the door or press a key\n";
  struct Case {
    const char* name;
    std::string type, dropName, dropText;
    std::vector<std::string> extra;
    bool terminal, keyboard;
    int code;  // -1: DoorStart returned
  };
  const Case cases[] = {
      {"DOOR.SYS COM0:, headless",
       "DOOR.SYS",
       "DOOR.SYS",
       DoorSysText({{1, "COM0:"}}),
       {},
       false,
       false,
       1},
      {"local log-in, headless", "LOCAL", "", "", {}, false, false, 1},
      {"DOOR.SYS COM0:, a keyboard only",
       "DOOR.SYS",
       "DOOR.SYS",
       DoorSysText({{1, "COM0:"}}),
       {},
       false,
       true,
       -1},
      {"DOOR.SYS COM0:, a terminal only",
       "DOOR.SYS",
       "DOOR.SYS",
       DoorSysText({{1, "COM0:"}}),
       {},
       true,
       false,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    ErrorPipe err;
    SetRunLogForTest(RecordSystemLog, err.write);
    if (!c.terminal) Platform().terminal = nullptr;
    if (!c.keyboard) Platform().keyboard = nullptr;
    TempDir dir;
    EXPECT_EQ(c.code, StartNode(fresh, dir, c.type, c.dropName, c.dropText, c.extra));
    EXPECT_EQ(c.code == 1 ? said : "", err.Said());
  }
}
