// Which line the caller is on once the drop file has been read: /H wins, a
// DOOR32.SYS handle next, then standard input and output when they are the
// caller's line by what they are (a fake answers for them here), and the
// drop file's port last. The start line says which and why.
#include "door/session/line_choice.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <set>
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

// FakeLineChoice sets these four globals before a run and the tests read them after it. Resetting
// them for each row keeps a value left by an earlier row from satisfying a later one.
DescriptorsSeen gSeen;    // what the fake sees on standard input and output
std::string gPortDevice;  // the port device that it was asked about
// -2 means that the opener was never called, as a local run expects. It has to differ from -1,
// which the door does pass for a missing handle or port.
int gOpenedHandle = -2;
int gOpenedPort = -2;

// Gives the same prepared answer for whatever path it is asked about, so a row that wants the
// terminal to be the port's device has to set portDevice in gSeen itself. The path is kept for
// PortDeviceAskedAbout.
DescriptorsSeen FakeSeeDescriptors(const std::string& portDevice) {
  gPortDevice = portDevice;
  return gSeen;
}

// Notes what the door asked for. No line stands behind a port or handle of
// -1, as with the real opener.
CallerLine* NoteOpen(int handle, int commPort) {
  // Noted before the answer is worked out, so that a refused request shows too: DOOR32.SYS with
  // handle -1 is expected to leave -1 and -1 here, not -2.
  gOpenedHandle = handle;
  gOpenedPort = commPort;
  // Static because the returned pointer is used after this call ends. Assigning a new FakeLine
  // clears what an earlier row left in it, so only the line opened last is valid.
  static FakeLine line;
  line = FakeLine();
  // Zero counts as present on both sides: handle 0 is standard input and port 0 is COM1. So (-1,
  // 0) gives a line and only (-1, -1) gives null. The number alone decides, so the descriptor of a
  // datagram socket is accepted here as well.
  return handle < 0 && commPort < 0 ? nullptr : &line;
}

// Puts the fakes in: what is seen on standard input and output (and on
// other descriptors), and the opener notes what it is asked for.
void FakeLineChoice(const DescriptorsSeen& seen) {
  // The tests call this after building FreshDoor and before StartNode, because the line is chosen
  // and opened during StartNode.
  Platform().openLine = NoteOpen;
  Platform().seeDescriptors = FakeSeeDescriptors;
  gSeen = seen;
  // A word that is no device path, so that a test can tell a fake that was never called from one
  // that was asked about some port.
  gPortDevice = "not asked";
  gOpenedHandle = gOpenedPort = -2;
}

using StandardIo = DescriptorsSeen::StandardIo;

// Leaves standardIo at its default, which the choice treats as no line on standard input and
// output. The sockets are the connected ones found on other descriptors; they lead to notes and
// are not taken as the line.
DescriptorsSeen Nothing(std::vector<int> sockets = {}) {
  DescriptorsSeen seen;
  seen.sockets = std::move(sockets);
  return seen;
}

// The simplest case in which standard input and output are taken as the line: no standing, age or
// port device is needed for a socket.
DescriptorsSeen OneSocket() {
  DescriptorsSeen seen;
  seen.standardIo = StandardIo::kSocket;
  seen.described = "a socket";
  return seen;
}

// A terminal on standard input and output: how it stands, how long before
// the door its session's leader (pid 400) started, and whether it is the
// port's device. The door's process group is 500.
DescriptorsSeen TerminalSeen(TerminalStanding standing, long ageMs = -1, bool portDevice = false,
                             std::vector<int> sockets = {}) {
  // The default age of -1 stands for a session whose start cannot be read. With kLeadersGroup that
  // is not enough to take the terminal as the line, so the port is used and a note says why.
  DescriptorsSeen seen;
  seen.standardIo = StandardIo::kTerminal;
  // The notes quote this text word for word, as in "standard input and output are a terminal
  // (/dev/pts/9)", so changing it means changing the expected notes too.
  seen.described = "a terminal (/dev/pts/9)";
  seen.standing = standing;
  seen.sessionAgeMs = ageMs;
  seen.portDevice = portDevice;
  seen.sessionLeader = 400;
  // Only kOwnJob puts the door in a group apart from the leader's, 500 against 400. The other
  // standings share group 400. The note for a job at a sysop's prompt prints both numbers.
  seen.processGroup = standing == TerminalStanding::kOwnJob ? 500 : 400;
  seen.sockets = std::move(sockets);
  return seen;
}

// The size is compared first because the subtraction is unsigned: with a text of 3 characters and
// an end of 5 it would wrap to a huge position, and compare would throw. An empty end matches any
// text.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

TEST(ChooseCallerLine, StandardIoWhenTheDropFileNamesACallerElsewhere) {
  // A real open descriptor is needed, since the fake answers only for what is seen around the
  // door, while the number in /H or DOOR32.SYS is given to the door as it stands. The pair is made
  // before the table because rows build their texts from its number.
  SocketPair socket;
  const std::string fd = std::to_string(socket.door);
  // One row: the drop file and extra arguments that go in, then what is expected to come out. The
  // handle and port are those that NoteOpen received, so they show the choice itself and not just
  // its wording.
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
  // The comm type and handle in this text come from Door32SysText("2", "-1"). The hint is expected
  // ahead of the FOSSIL message, since the choice is made before the line is opened.
  const std::string hint =
      "addrex: DOOR32.SYS names no socket or terminal for the caller (comm type 2, handle -1: "
      "not open): give /H0 for a BBS that runs doors on standard input and output\n";
  // Ports count from zero, so COM1 is expected as 0 and COM2 as 1. The port is passed on even when
  // a descriptor wins: DOOR.SYS with COM1 and a socket on standard input gives handle 0 and port
  // 0. DOOR32.SYS names no port, so its rows expect -1.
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
       " on standard input and output (found there: the drop file names COM1, no /H; one connected "
       "socket)",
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
       " on standard input and output (found there: the drop file names COM1, no /H; one connected "
       "socket)",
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
       " on standard input and output (found there: DOOR32.SYS names no usable handle, no /H; one "
       "connected socket)",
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
    // Built anew for each row because a run can take the terminal and keyboard out of Platform()
    // and adds to the terminal's counters.
    FreshDoor fresh;
    ErrorPipe err;
    // Has to come before StartNode, so that the log lines and the text for standard error from
    // this run are caught where the checks below read them.
    SetRunLogForTest(RecordSystemLog, err.write);
    FakeLineChoice(c.standardIoIsLine ? OneSocket() : Nothing());
    TempDir dir;
    EXPECT_EQ(c.code, StartNode(fresh, dir, c.type, c.dropName, c.dropText, c.extra));
    EXPECT_EQ(c.handle, gOpenedHandle);
    EXPECT_EQ(c.port, gOpenedPort);
    // Giving up the console shows in the pointers: Platform() then no longer points to the
    // terminal and keyboard of this row's FreshDoor.
    EXPECT_EQ(c.consoleKept, Platform().terminal == &fresh.terminal);
    EXPECT_EQ(c.consoleKept, Platform().keyboard == &fresh.keyboard);
    // Exactly one release is expected when the terminal is given up and none when it stays, so a
    // second release fails as well.
    EXPECT_EQ(c.consoleKept ? 0 : 1, fresh.terminal.releases);
    // Checked only for a terminal that was given up, because one that stays may be drawn on.
    if (!c.consoleKept) {
      EXPECT_EQ(0, fresh.terminal.presents);  // nothing was drawn on it
    }
    // Stays empty when no start line was logged. EndsWith then fails, since every row expects some
    // text.
    std::string start;
    for (const std::string& line : SystemLogLines())
      if (line.rfind("start: ", 0) == 0) start = line;
    // Only the end is compared. Rows that begin with " on standard input and output" leave the
    // word for the kind of line before it unchecked.
    EXPECT_TRUE(EndsWith(start, c.line)) << start;
    // The whole text is compared, so a row with an empty expectation also proves that the run said
    // nothing on standard error.
    EXPECT_EQ(c.said, err.Said());
  }
}

// A /H descriptor that cannot carry a conversation gets a hint that says
// what it is; the opener then refuses it.
TEST(ChooseCallerLine, HintForAHandleThatIsNoLine) {
  // A datagram pair is open and connected but is no stream, so it passes a check for an open
  // descriptor and still has to be turned down as a caller's line.
  int datagram[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, datagram));
  const std::string fd = std::to_string(datagram[0]);
  FreshDoor fresh;
  ErrorPipe err;
  SetRunLogForTest(RecordSystemLog, err.write);
  TempDir dir;
  // The result is left unchecked, since this test is about the wording of the hint alone.
  StartNode(fresh, dir, "DOOR.SYS", "DOOR.SYS", DoorSysText(), {"/H" + fd});
  EXPECT_EQ("addrex: /H" + fd + " names no terminal, pipe or connected stream socket (descriptor " +
                fd +
                ": datagram socket): give the descriptor of the caller's connection, or /H0 for "
                "standard input and output\n",
            err.Said());
  // Closed only after the run: a descriptor closed earlier could not be described as a datagram
  // socket in the hint.
  close(datagram[0]);
  close(datagram[1]);
}

// Each case of the table, from what the platform sees: which case applies,
// which line is opened, whether the sysop's terminal and keyboard stay, how
// the start line ends and which notes come before it (on standard error and
// as "note: " lines in the logs). Every case of the table is met here.
TEST(ChooseCallerLine, EachCaseOfTheTable) {
  // The stream socket serves as a usable handle and the datagram socket below as an unusable one.
  // Both stay open through all the rows, whose texts contain their numbers.
  SocketPair socket;
  const std::string fd = std::to_string(socket.door);
  int datagram[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, datagram));
  const std::string bad = std::to_string(datagram[0]);
  using TS = TerminalStanding;
  // The phrases shared by several expected notes are built once here, so that a change of wording
  // is made in one place.
  const std::string portCom1 =
      "the caller is taken to be on the drop file's port COM1 (/dev/ttyS0)";
  const std::string pts = "standard input and output are a terminal (/dev/pts/9), ";
  const std::string madeForRun =
      ", which looks like the BBS's line for the caller: the caller is taken to be on descriptor " +
      fd + " (/H" + fd +
      "), and nothing is drawn on that terminal nor read from it; if the caller is on standard "
      "input and output, give /H0 instead";
  const std::string foundCom1 =
      " on standard input and output (found there: the drop file "
      "names COM1, no /H; ";
  // One row: the drop file, the arguments and what the fake sees, then the case, line, console and
  // notes expected from them. The exit code is not listed; the loop uses the one that StartNode
  // gives to work out the closing message and the number of log lines.
  struct Case {
    const char* name;
    std::string type, dropName, dropText;
    std::vector<std::string> extra;
    DescriptorsSeen seen;
    // Just a prefix, and some prefixes fit more than one case: "/H" also begins "/H names another
    // descriptor". Such rows are told apart by the console, the start line and the notes.
    const char* chosen;  // the beginning of the case's words
    int handle, port;    // what the line was opened for; -2: not opened
    bool consoleKept;    // the sysop's terminal and keyboard stay
    std::string line;    // the end of the start line
    std::vector<std::string> notes;
  };
  // Names COM1 when nothing is replaced, hence port 0 and /dev/ttyS0 in the rows that use it.
  const std::string doorSys = DoorSysText();
  // The ages pin down when a session counts as begun with this run: a leader that started 1990 ms
  // before the door is accepted, one at 2000 ms is not. The age does not matter when the terminal
  // is the port's own device, as the getty row with 600000 ms shows, nor when the door leads the
  // session itself.
  const Case cases[] = {
      {"a local DOOR.SYS",
       "DOOR.SYS",
       "DOOR.SYS",
       DoorSysText({{1, "COM0:"}}),
       {},
       TerminalSeen(TS::kSessionLeader, 0),
       "the drop file names a local run",
       -2,
       -2,
       true,
       "none, a local run (DOOR.SYS line 1 names no port)",
       {}},
      {"/H of a datagram socket",
       "DOOR.SYS",
       "DOOR.SYS",
       doorSys,
       {"/H" + bad},
       TerminalSeen(TS::kSessionLeader, 0),
       "/H names a descriptor that cannot",
       std::stoi(bad),
       0,
       true,
       "datagram socket on descriptor " + bad + " (/H" + bad + ")",
       {"/H" + bad + " names no terminal, pipe or connected stream socket (descriptor " + bad +
        ": datagram socket): give the descriptor of the caller's connection, or /H0 for standard "
        "input and output"}},
      {"/H beside a terminal whose session the door leads (WWIV STDIO with /H%H)",
       "DOOR.SYS",
       "DOOR.SYS",
       doorSys,
       {"/H" + fd},
       TerminalSeen(TS::kSessionLeader, 0),
       "/H names another descriptor",
       socket.door,
       0,
       false,
       "socket on descriptor " + fd + " (/H" + fd +
           "; nothing drawn on standard input and output: a terminal made for the run)",
       {pts + "whose session the door leads" + madeForRun}},
      {"/H beside a shell's new session (dash, no exec)",
       "DOOR.SYS",
       "DOOR.SYS",
       doorSys,
       {"/H" + fd},
       TerminalSeen(TS::kLeadersGroup, 30),
       "/H names another descriptor",
       socket.door,
       0,
       false,
       "socket on descriptor " + fd + " (/H" + fd +
           "; nothing drawn on standard input and output: a terminal made for the run)",
       {pts +
        "whose session's leader (400) runs the door in its own process group and started "
        "0.03 s before it: a shell made to run the door" +
        madeForRun}},
      {"/H beside the console of a BBS",
       "DOOR.SYS",
       "DOOR.SYS",
       doorSys,
       {"/H" + fd},
       TerminalSeen(TS::kLeadersGroup, 60000),
       "/H",
       socket.door,
       0,
       true,
       "socket on descriptor " + fd + " (/H" + fd + ")",
       {}},
      {"/H at a sysop's prompt",
       "DOOR.SYS",
       "DOOR.SYS",
       doorSys,
       {"/H" + fd},
       TerminalSeen(TS::kOwnJob, 60000),
       "/H",
       socket.door,
       0,
       true,
       "socket on descriptor " + fd + " (/H" + fd + ")",
       {}},
      {"a DOOR32.SYS handle beside a terminal whose session the door leads",
       "DOOR32.SYS",
       "DOOR32.SYS",
       Door32SysText("2", fd),
       {},
       TerminalSeen(TS::kSessionLeader, 0),
       "a DOOR32.SYS handle, and",
       socket.door,
       -1,
       false,
       "socket on descriptor " + fd +
           " (DOOR32.SYS handle, no /H; nothing drawn on standard input and output: a terminal "
           "made for the run)",
       {pts +
        "whose session the door leads, which looks like the BBS's line for the caller: the "
        "caller is taken to be on descriptor " +
        fd +
        " (DOOR32.SYS line 2), and nothing is drawn on that terminal nor read from it; if the "
        "caller is on standard input and output, give /H0 instead"}},
      {"a DOOR32.SYS handle at a sysop's prompt",
       "DOOR32.SYS",
       "DOOR32.SYS",
       Door32SysText("2", fd),
       {},
       TerminalSeen(TS::kOwnJob, 60000),
       "a DOOR32.SYS handle",
       socket.door,
       -1,
       true,
       "socket on descriptor " + fd + " (DOOR32.SYS handle, no /H)",
       {}},
      {"one socket on standard input and output",
       "DOOR.SYS",
       "DOOR.SYS",
       doorSys,
       {},
       OneSocket(),
       "standard input and output are one connected socket",
       0,
       0,
       false,
       " on standard input and output (found there: the drop file names COM1, no /H; one "
       "connected socket)",
       {}},
      {"getty on the modem line: the terminal is the port's device",
       "DOOR.SYS",
       "DOOR.SYS",
       doorSys,
       {},
       TerminalSeen(TS::kLeadersGroup, 600000, true),
       "standard input and output are the terminal that the drop file's port names",
       0,
       0,
       false,
       foundCom1 + "the terminal is the port's device /dev/ttyS0)",
       {}},
      {"forkpty: the door leads the terminal's session",
       "DOOR.SYS",
       "DOOR.SYS",
       doorSys,
       {},
       TerminalSeen(TS::kSessionLeader, 0),
       "standard input and output are a terminal whose session the door leads",
       0,
       0,
       false,
       foundCom1 + "the door leads its session)",
       {}},
      {"a shell that began the session for the run runs the door",
       "DORINFO.DEF",
       "DORINFO1.DEF",
       DorinfoText({{5, "57600"}}),
       {},
       TerminalSeen(TS::kLeadersGroup, 1990),
       "standard input and output are a terminal whose session's leader",
       0,
       0,
       false,
       foundCom1 +
           "its session's leader (400) runs the door in its own process group and started 1.99 s "
           "before it)",
       {}},
      {"DOOR32.SYS handle -1 at a sysop's prompt",
       "DOOR32.SYS",
       "DOOR32.SYS",
       Door32SysText("2", "-1"),
       {},
       TerminalSeen(TS::kOwnJob, 60000),
       "DOOR32.SYS names no usable handle",
       -1,
       -1,
       true,
       "none (DOOR32.SYS names no socket or terminal, no /H)",
       {"DOOR32.SYS names no socket or terminal for the caller (comm type 2, handle -1: not "
        "open): give /H0 for a BBS that runs doors on standard input and output"}},
      {"the console of a BBS that leads it and runs the door itself",
       "DOOR.SYS",
       "DOOR.SYS",
       doorSys,
       {},
       TerminalSeen(TS::kLeadersGroup, 2000),
       "the drop file's port, while",
       -1,
       0,
       true,
       "serial device /dev/ttyS0 (the drop file's port COM1, no /H)",
       {pts +
        "whose session's leader (400) runs the door in its own process group and started "
        "2.00 s before it: a console that the BBS has led since before this run; " +
        portCom1 +
        ", and the sysop's screen is shown on the terminal: if the caller is on standard input "
        "and output, give /H0"}},
      {"a session whose start cannot be read",
       "DOOR.SYS",
       "DOOR.SYS",
       doorSys,
       {},
       TerminalSeen(TS::kLeadersGroup, -1),
       "the drop file's port, while",
       -1,
       0,
       true,
       "serial device /dev/ttyS0 (the drop file's port COM1, no /H)",
       {pts +
        "whose session's leader (400) runs the door in its own process group, but when "
        "that session began cannot be read; " +
        portCom1 +
        ", and the sysop's screen is shown on the terminal: if the caller is on standard input "
        "and output, give /H0"}},
      {"a sysop's prompt, and a socket on descriptor 4",
       "DOOR.SYS",
       "DOOR.SYS",
       doorSys,
       {},
       TerminalSeen(TS::kOwnJob, 60000, false, {4}),
       "the drop file's port, while",
       -1,
       0,
       true,
       "serial device /dev/ttyS0 (the drop file's port COM1, no /H)",
       {pts +
            "on which the door runs in a process group of its own (500, the session's leader "
            "is 400): a shell with job control started it as a job, as at a sysop's prompt; " +
            portCom1 +
            ": if the caller is on standard input and output, give /H0, or exec the door in the "
            "launch line",
        portCom1 + ", but a connected socket is open on descriptor 4: if it is the caller's, give "
                   "/H4 (/H%H on most BBSes)"}},
      {"nothing on standard input and output, a socket on descriptor 4 (WWIV's none mode)",
       "DOOR.SYS",
       "DOOR.SYS",
       doorSys,
       {},
       Nothing({4}),
       "the drop file's port",
       -1,
       0,
       true,
       "serial device /dev/ttyS0 (the drop file's port COM1, no /H)",
       {portCom1 + ", but a connected socket is open on descriptor 4: if it is the caller's, give "
                   "/H4 (/H%H on most BBSes)"}},
      {"sockets on descriptors 4, 5 and 7",
       "DOOR.SYS",
       "DOOR.SYS",
       DoorSysText({{1, "COM2:"}}),
       {},
       Nothing({4, 5, 7}),
       "the drop file's port",
       -1,
       1,
       true,
       "serial device /dev/ttyS1 (the drop file's port COM2, no /H)",
       {"the caller is taken to be on the drop file's port COM2 (/dev/ttyS1), but connected "
        "sockets are open on descriptors 4, 5 and 7: if one is the caller's, give /H and its "
        "number (/H%H on most BBSes)"}},
      {"nothing at all",
       "DOOR.SYS",
       "DOOR.SYS",
       doorSys,
       {},
       Nothing(),
       "the drop file's port",
       -1,
       0,
       true,
       "serial device /dev/ttyS0 (the drop file's port COM1, no /H)",
       {}},
  };
  // Gathers the full wording of each case that a row reached, for the check of completeness after
  // the loop.
  std::set<std::string> met;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    ErrorPipe err;
    SetRunLogForTest(RecordSystemLog, err.write);
    FakeLineChoice(c.seen);
    TempDir dir;
    // Kept for the checks below: 1 means that the run ended for want of a line, -1 that DoorStart
    // returned.
    int code = StartNode(fresh, dir, c.type, c.dropName, c.dropText, c.extra);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // "begins with". ChosenLineCase holds just the last choice and so is read before the next row
    // runs.
    EXPECT_EQ(0, ChosenLineCase().rfind(c.chosen, 0)) << ChosenLineCase();
    met.insert(ChosenLineCase());
    EXPECT_EQ(c.handle, gOpenedHandle);
    EXPECT_EQ(c.port, gOpenedPort);
    EXPECT_EQ(c.consoleKept, Platform().terminal == &fresh.terminal);
    EXPECT_EQ(c.consoleKept, Platform().keyboard == &fresh.keyboard);
    if (!c.consoleKept) {
      EXPECT_EQ(1, fresh.terminal.releases);
      EXPECT_EQ(0, fresh.terminal.presents);  // nothing was drawn on it
    }
    // The expected text is built from the notes in their order, so a missing, extra or swapped
    // note fails. The same notes are then looked for in the system log under the prefix "note: ".
    std::string said;
    for (const std::string& note : c.notes) said += "addrex: " + note + "\n";
    if (code == 1) said += "addrex: You need a FOSSIL DRIVER to run this DOOR!\n";
    EXPECT_EQ(said, err.Said());
    // One line for each note, one for the start, and one more when the run ended with an exit
    // code: a single note and code 1 make 3 lines, no notes and code -1 make 1. It is an ASSERT
    // because the indexing below would read past the end of a shorter log.
    ASSERT_EQ(c.notes.size() + 1 + (code >= 0 ? 1 : 0), SystemLogLines().size());
    for (std::size_t i = 0; i < c.notes.size(); ++i)
      EXPECT_EQ("note: " + c.notes[i], SystemLogLines()[i]);
    // The notes come first, so the start line stands right after them, at the index equal to their
    // number; with two notes that is index 2.
    const std::string& start = SystemLogLines()[c.notes.size()];
    EXPECT_EQ(0, start.rfind("start: ", 0)) << start;
    EXPECT_TRUE(EndsWith(start, c.line)) << start;
  }
  // Fails when the table has a case that no row reached, so a new case in the table needs a row
  // here. The wordings have to be equal in full, not just in their beginning.
  for (const std::string& seen : LineCasesSeen()) EXPECT_EQ(1u, met.count(seen)) << seen;
  close(datagram[0]);
  close(datagram[1]);
}

// The port's device is asked about by its path, which the port names; a run
// with /H0 or a local run does not look at standard input and output.
TEST(ChooseCallerLine, PortDeviceAskedAbout) {
  // Each row gives the path that the fake should have been asked about. COM numbers start at one
  // and the device numbers at zero, so COM4 becomes /dev/ttyS3.
  struct Case {
    const char* name;
    std::string dropText;
    std::vector<std::string> extra;
    std::string asked;
  };
  const Case cases[] = {
      {"COM1", DoorSysText(), {}, "/dev/ttyS0"},
      {"COM4", DoorSysText({{1, "COM4:"}}), {}, "/dev/ttyS3"},
      {"/H0", DoorSysText(), {"/H0"}, "not asked"},
      {"local", DoorSysText({{1, "COM0:"}}), {}, "not asked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    // Nothing is seen on standard input and output, so the COM rows go on to the port; this test
    // looks only at the question that was asked.
    FakeLineChoice(Nothing());
    TempDir dir;
    StartNode(fresh, dir, "DOOR.SYS", "DOOR.SYS", c.dropText, c.extra);
    EXPECT_EQ(c.asked, gPortDevice);
  }
}

// A local run with neither a terminal nor a keyboard of the sysop's ends at
// once, before the local log-in would ask for a name; one with either goes on.
TEST(ChooseCallerLine, LocalRunWithoutTheSysopsTerminalEnds) {
  const std::string said =
      "addrex: A local run needs the sysop's terminal on standard input or output; there is "
      "none, so nobody could see the door or press a key\n";
  // The two flags say which of the sysop's devices exist in the row. Either one is enough to go
  // on, so only the rows with both false expect code 1.
  struct Case {
    const char* name;
    std::string type, dropName, dropText;
    std::vector<std::string> extra;
    bool terminal, keyboard;
    int code;  // -1: DoorStart returned
  };
  // The log-in row has no drop file name or text, which shows that the check covers a local run
  // without a drop file as well as one that DOOR.SYS names.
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
    // Taken away after FreshDoor has put its own in and before StartNode looks for them; in any
    // other order the run would still find both.
    if (!c.terminal) Platform().terminal = nullptr;
    if (!c.keyboard) Platform().keyboard = nullptr;
    TempDir dir;
    EXPECT_EQ(c.code, StartNode(fresh, dir, c.type, c.dropName, c.dropText, c.extra));
    // A run that goes on must say nothing on standard error, so having just a keyboard or just a
    // terminal does not bring even a warning.
    EXPECT_EQ(c.code == 1 ? said : "", err.Said());
  }
}
