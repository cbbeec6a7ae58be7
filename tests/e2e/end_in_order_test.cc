// Ends and screens that go wrong only with real terminals and real signals:
// a sysop's terminal that takes no output, a stop and `fg` under a shell, the
// caller's pseudo-terminal hanging up as the door's controlling terminal,
// drop files that never end, terminfo padding, /H1 on the sysop's terminal,
// a short terminal, control keys at the name prompt and a caller flooding
// the chat. Each case checks the exit code, the sysop's terminal settings
// before and after, and that the BBS keeps its end of the line. The waits in
// here only guard against a hang; nothing is timed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/fakes/call_still_up.h"
#include "tests/fakes/door_process.h"
#include "tests/fakes/fd_helpers.h"
#include "tests/fakes/pty_session.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/test_node.h"

namespace {

const std::string kPromptEnd = "To continue";
const char kTerm[] = "xterm-256color";
constexpr int kGuardMs = 20000;

const char kLocalConfig[] = "Test BBS\r\nSam Sysop\r\nLOCAL\r\n0\r\n\r\ntest-bbs.org\r\n";

std::string ScreenText(const PtySession& sysop, int rows = 25) {
  std::string text;
  for (int row = 1; row <= rows; ++row) text += sysop.RowText(row) + "\n";
  return text;
}

// After the door has ended and the caller has read what was left, the BBS's
// end still carries the call both ways.
void ExpectCallStillUpAfterTheRest(const SocketPair& line) {
  ReadRest(line.caller);
  ExpectCallStillUp(line);
}

struct StalledCase {
  const char* name;
  int signal;        // 0: none
  const char* keys;  // what the caller types, or nullptr
  bool callerHangsUp;
  int code;
};

constexpr StalledCase kStalled[] = {
    {"the caller ends the chat and presses a key", 0, "\x1b\r", false, 0},
    {"SIGTERM", SIGTERM, nullptr, false, 143},
    {"SIGHUP", SIGHUP, nullptr, false, 129},
    {"the caller hangs up", 0, nullptr, true, 0},
};

// Nobody reads the sysop's terminal: its buffer is full when the sysop's
// Alt-C opens the chat, so the door has a new screen for it that it cannot
// take. The caller's keys, signals and a hang-up still end the run in order
// (the door never waits in a write to that terminal), and the terminal's
// settings are as before.
TEST(EndInOrder, AStalledSysopTerminalNeverHoldsTheDoor) {
  for (const StalledCase& c : kStalled) {
    SCOPED_TRACE(c.name);
    TempDir node;
    WriteTestNode(node);
    SocketPair line;
    PtySession sysop(ADDREX_BINARY, {"/H3"}, node.path(), {}, kTerm, {{line.door, 3}});
    std::string stream;
    ASSERT_TRUE(ReadUntil(line.caller, kPromptEnd, stream));
    ASSERT_TRUE(sysop.WaitForText(kPromptEnd)) << ScreenText(sysop);
    sysop.StopReading();
    sysop.Type(
        "\x1b"
        "c");  // Alt-C
    // The chat's banner reaches the caller before the door brings the
    // sysop's terminal up to date: from here on it has a frame to show there.
    ASSERT_TRUE(ReadUntil(line.caller, "ALT-C quits", stream));
    if (c.signal) sysop.Signal(c.signal);
    if (c.keys) WriteAll(line.caller, c.keys);
    if (c.callerHangsUp) {
      close(line.caller);
      line.caller = -1;
    }
    EXPECT_EQ(c.code, sysop.WaitForExit(kGuardMs));
    EXPECT_FALSE(sysop.EndedBySignal());
    EXPECT_TRUE(SameSettings(sysop.SettingsBefore(), sysop.Settings()));
    if (line.caller >= 0) {
      stream += ReadRest(line.caller);
      EXPECT_EQ("\x1b[0m", stream.substr(stream.size() - 4));  // the colour reset last
      ExpectCallStillUpAfterTheRest(line);
    }
  }
}

// The door runs as a job of a shell with job control. SIGTSTP gives the
// terminal back as it was before the door stops; the shell reports the stop
// on it and clears the screen, then `fg` continues the door, which takes the
// terminal back in raw mode and draws its whole screen again; the sysop's
// Enter then ends the run as usual.
TEST(EndInOrder, StopAndForegroundUnderAShell) {
  TempDir node;
  WriteTestNode(node);
  SocketPair line;
  const std::string script = std::string("set -m\n") + ADDREX_BINARY +
                             " /H3\n"
                             "code=$?\n"
                             "while [ $code -eq 148 ]; do\n"
                             "  echo STOPPED-BY-SHELL; read -r answer; printf '\\033[2J\\033[H'\n"
                             "  fg >/dev/null; code=$?\n"
                             "done\n"
                             "exit $code\n";
  PtySession shell("/bin/bash", {"--norc", "--noprofile", "-c", script}, node.path(), {}, kTerm,
                   {{line.door, 3}});
  std::string stream;
  ASSERT_TRUE(ReadUntil(line.caller, kPromptEnd, stream));
  ASSERT_TRUE(shell.WaitForText(kPromptEnd)) << ScreenText(shell);
  const termios raw = shell.Settings();
  EXPECT_EQ(0u, raw.c_lflag & (ECHO | ICANON));

  pid_t job = shell.ForegroundGroup();
  ASSERT_GT(job, 0);
  kill(-job, SIGTSTP);
  ASSERT_TRUE(shell.WaitForText("STOPPED-BY-SHELL")) << ScreenText(shell);
  // Stopped: the shell has the terminal as it was, with the cursor shown.
  EXPECT_TRUE(SameSettings(shell.SettingsBefore(), shell.Settings()));
  EXPECT_TRUE(shell.CursorVisible());

  shell.Type("\n");  // the shell clears the screen and runs fg
  ASSERT_TRUE(shell.WaitForText(kPromptEnd)) << ScreenText(shell);
  ASSERT_TRUE(shell.WaitForText("ALT-C to Chat")) << ScreenText(shell);
  EXPECT_TRUE(SameSettings(raw, shell.Settings()));

  shell.Type("\r");
  EXPECT_EQ(0, shell.WaitForExit(kGuardMs));
  EXPECT_TRUE(SameSettings(shell.SettingsBefore(), shell.Settings()));
  EXPECT_TRUE(shell.CursorVisible());
  ExpectCallStillUpAfterTheRest(line);
}

// The door with the caller's pseudo-terminal as its controlling terminal
// (/H0) gets `signal` at the prompt: it ends with `code` (not killed by the
// signal), the colour reset goes out last, the line's settings are as before
// and the BBS writes on it again.
void ExpectSignalEndsATerminalLineInOrder(int signal, int code) {
  TempDir node;
  WriteTestNode(node);
  PtyPair pty;
  termios before;
  ASSERT_EQ(0, tcgetattr(pty.slave, &before));
  DoorProcess door(node.path(), pty.slave, DoorProcess::LineAs::kControllingTerminal, {"/H0"});
  std::string got;
  ASSERT_TRUE(ReadUntil(pty.master, kPromptEnd, got));
  kill(door.pid(), signal);
  EXPECT_EQ(code, door.WaitForExit(kGuardMs));
  EXPECT_FALSE(door.EndedBySignal());
  got += ReadRestOfTerminal(pty.master, pty.slave);
  EXPECT_EQ("\x1b[0m", got.substr(got.size() - 4));
  termios after;
  ASSERT_EQ(0, tcgetattr(pty.slave, &after));
  EXPECT_TRUE(SameSettings(before, after));
  WriteAll(pty.slave, "back at the BBS");
  EXPECT_EQ("back at the BBS", ReadBytes(pty.master, 15));
}

// The BBS runs the door on the caller's pseudo-terminal (/H0) as its
// controlling terminal. When the caller hangs up, the BBS closes its side and
// the kernel sends the door SIGHUP: that is the hang-up, ended as every
// carrier loss is (exit 0). A SIGHUP while the caller is still there is an
// end signal (exit 129), and then the BBS's side is left as it was: its
// settings as before and the call still carried both ways.
TEST(EndInOrder, SighupFromTheCallersControllingTerminal) {
  {
    SCOPED_TRACE("the caller hangs up");
    TempDir node;
    WriteTestNode(node);
    PtyPair pty;
    DoorProcess door(node.path(), pty.slave, DoorProcess::LineAs::kControllingTerminal, {"/H0"});
    close(pty.slave);
    pty.slave = -1;
    std::string got;
    ASSERT_TRUE(ReadUntil(pty.master, kPromptEnd, got));
    close(pty.master);
    pty.master = -1;
    EXPECT_EQ(0, door.WaitForExit(kGuardMs));
    EXPECT_FALSE(door.EndedBySignal());
  }
  {
    SCOPED_TRACE("SIGHUP while the caller is there");
    ExpectSignalEndsATerminalLineInOrder(SIGHUP, 129);
  }
}

// With the caller on a terminal line, the line bounds its writes with the
// interval timer's SIGALRM; a SIGALRM that someone sends still ends the door
// in order (142), and the BBS's side is as it was.
TEST(EndInOrder, SigalrmOnATerminalLine) {
  ExpectSignalEndsATerminalLineInOrder(SIGALRM, 142);
}

// DOOR.SYS is a device or file whose first line never ends: the read stops
// at the bound past the 255-byte cut with the read error, exit 100, at once.
TEST(EndInOrder, ADropFileThatNeverEndsIsAReadError) {
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
  };
  const Case cases[] = {
      {"/dev/zero",
       [](const std::string& path) { ASSERT_EQ(0, symlink("/dev/zero", path.c_str())); }},
      {"a 4 GiB sparse file",
       [](const std::string& path) {
         // Every build has 64-bit file offsets, a 32-bit one too.
         static_assert(sizeof(off_t) == 8);
         int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
         ASSERT_EQ(0, ftruncate(fd, 4LL << 30));
         close(fd);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir node;
    node.Write("addrex.cfg", kTestNodeConfig);
    c.make(node.path() + "/DOOR.SYS");
    SocketPair line;
    PtySession sysop(ADDREX_BINARY, {"/H3"}, node.path(), {}, kTerm, {{line.door, 3}});
    EXPECT_EQ(100, sysop.WaitForExit(kGuardMs));
    EXPECT_NE(std::string::npos, ScreenText(sysop).find("Runtime error 100")) << ScreenText(sysop);
    EXPECT_TRUE(SameSettings(sysop.SettingsBefore(), sysop.Settings()));
    ExpectCallStillUpAfterTheRest(line);
  }
}

// DOOR.SYS is a FIFO whose writer never writes: the door waits in the read,
// and SIGTERM ends it there in order, 143, not as a read error.
TEST(EndInOrder, SigtermEndsAReadThatWaits) {
  TempDir node;
  node.Write("addrex.cfg", kTestNodeConfig);
  const std::string fifo = node.path() + "/DOOR.SYS";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
  int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);  // never writes
  ASSERT_GE(writer, 0);
  SocketPair line;
  PtySession sysop(ADDREX_BINARY, {"/H3"}, node.path(), {}, kTerm, {{line.door, 3}});
  pid_t pid = sysop.pid();
  ASSERT_TRUE(WaitUntilDoorHasOpen(pid, fifo));
  sysop.Signal(SIGTERM);
  EXPECT_EQ(143, sysop.WaitForExit(kGuardMs));
  EXPECT_FALSE(sysop.EndedBySignal());
  EXPECT_EQ(std::string::npos, ScreenText(sysop).find("Runtime error")) << ScreenText(sysop);
  EXPECT_TRUE(SameSettings(sysop.SettingsBefore(), sysop.Settings()));
  ExpectCallStillUpAfterTheRest(line);
  close(writer);
}

// vt100's entry pads cup, clear, sgr0 and others with $<n>: none of it may
// reach the screen as text, and the screen reads as on any terminal. The
// sysop types a name at a local log-in (with a BBS's handle given, which /L
// ignores), then a caller's run on vt102.
TEST(EndInOrder, Vt100PaddingNeverShowsAsText) {
  {
    SCOPED_TRACE("vt100, local log-in");
    TempDir node;
    node.Write("addrex.cfg", kLocalConfig);
    SocketPair line;
    PtySession sysop(ADDREX_BINARY, {"/L", "/H3"}, node.path(), {}, "vt100", {{line.door, 3}});
    ASSERT_TRUE(sysop.WaitForText("Enter your name")) << ScreenText(sysop);
    sysop.Type("Jane Doe\r");
    ASSERT_TRUE(sysop.WaitForText("jane.doe@test-bbs.org")) << ScreenText(sysop);
    ASSERT_TRUE(sysop.WaitForText("ALT-C to Chat")) << ScreenText(sysop);
    EXPECT_EQ(std::string::npos, ScreenText(sysop).find("$<")) << ScreenText(sysop);
    sysop.Type("\r");
    EXPECT_EQ(0, sysop.WaitForExit(kGuardMs));
    EXPECT_EQ(std::string::npos, sysop.Output().find("$<"));
    EXPECT_EQ(std::string::npos, ScreenText(sysop).find("$<")) << ScreenText(sysop);
    EXPECT_TRUE(SameSettings(sysop.SettingsBefore(), sysop.Settings()));
    EXPECT_TRUE(sysop.CursorVisible());
    EXPECT_EQ("", ReadRest(line.caller));
    ExpectCallStillUpAfterTheRest(line);
  }
  {
    SCOPED_TRACE("vt102, a caller's run");
    TempDir node;
    WriteTestNode(node);
    SocketPair line;
    PtySession sysop(ADDREX_BINARY, {"/H3"}, node.path(), {}, "vt102", {{line.door, 3}});
    std::string stream;
    ASSERT_TRUE(ReadUntil(line.caller, kPromptEnd, stream));
    ASSERT_TRUE(sysop.WaitForText(kPromptEnd)) << ScreenText(sysop);
    ASSERT_TRUE(sysop.WaitForText("john.smith@test-bbs.org")) << ScreenText(sysop);
    EXPECT_EQ(std::string::npos, ScreenText(sysop).find("$<")) << ScreenText(sysop);
    WriteAll(line.caller, "\r");
    EXPECT_EQ(0, sysop.WaitForExit(kGuardMs));
    EXPECT_EQ(std::string::npos, sysop.Output().find("$<"));
    EXPECT_TRUE(SameSettings(sysop.SettingsBefore(), sysop.Settings()));
    EXPECT_TRUE(sysop.CursorVisible());
    ExpectCallStillUpAfterTheRest(line);
  }
}

// The caller's line is descriptor 1, which is also the sysop's terminal. At
// the end the line is released (descriptor 1 pointed at /dev/null), and the
// terminal must still be restored: raw mode off, the cursor shown.
TEST(EndInOrder, H1OnTheSysopsTerminalRestoresIt) {
  TempDir node;
  WriteTestNode(node);
  PtySession sysop(ADDREX_BINARY, {"/H1"}, node.path());
  ASSERT_TRUE(sysop.WaitForText(kPromptEnd)) << ScreenText(sysop);
  sysop.Type("\r");
  EXPECT_EQ(0, sysop.WaitForExit(kGuardMs));
  EXPECT_FALSE(sysop.EndedBySignal());
  EXPECT_TRUE(SameSettings(sysop.SettingsBefore(), sysop.Settings()));
  EXPECT_TRUE(sysop.CursorVisible());
}

// A caller with no minutes left: the door ends at its first drawing of the
// status bar, with "You ran out of time!" on the screen. On 80x24 the status
// bar is on row 24 while the door runs; at the end, on 80x24, 80x25 and
// taller, the message is still on the screen (nothing scrolls it away) and
// the status bar's row is free for the shell.
TEST(EndInOrder, ShortAndExactTerminalsKeepTheStatusBarAndTheLastScreen) {
  for (int rows : {24, 25, 30}) {
    SCOPED_TRACE(rows);
    {
      TempDir node;
      WriteTestNode(node);
      SocketPair line;
      PtySession sysop(ADDREX_BINARY, {"/H3"}, node.path(), {}, kTerm, {{line.door, 3}}, rows);
      ASSERT_TRUE(sysop.WaitForText(kPromptEnd)) << ScreenText(sysop, rows);
      ASSERT_TRUE(sysop.WaitForText("ALT-C to Chat")) << ScreenText(sysop, rows);
      EXPECT_NE(std::string::npos, sysop.RowText(std::min(rows, 25)).find("ALT-C to Chat"))
          << ScreenText(sysop, rows);
      WriteAll(line.caller, "\r");
      EXPECT_EQ(0, sysop.WaitForExit(kGuardMs));
      EXPECT_TRUE(SameSettings(sysop.SettingsBefore(), sysop.Settings()));
      ExpectCallStillUpAfterTheRest(line);
    }
    {
      TempDir node;
      WriteTestNode(node, "0");
      SocketPair line;
      PtySession sysop(ADDREX_BINARY, {"/H3"}, node.path(), {}, kTerm, {{line.door, 3}}, rows);
      EXPECT_EQ(0, sysop.WaitForExit(kGuardMs));
      const std::string screen = ScreenText(sysop, rows);
      EXPECT_NE(std::string::npos, screen.find("You ran out of time!")) << screen;
      EXPECT_TRUE(sysop.CursorVisible());
      if (rows <= 25) {
        EXPECT_EQ(std::string(80, ' '), sysop.RowText(rows)) << screen;
        EXPECT_EQ(rows, sysop.CursorY());
      }
      EXPECT_TRUE(SameSettings(sysop.SettingsBefore(), sysop.Settings()));
      ExpectCallStillUpAfterTheRest(line);
    }
  }
}

// Esc, Tab and Ctrl-C typed into the name do nothing: the name is as typed
// without them, and the screen keeps the address and the prompt (an Esc in
// the name would have left the local ANSI interpreter inside a sequence).
TEST(EndInOrder, TheNamePromptIgnoresControlKeys) {
  TempDir node;
  node.Write("addrex.cfg", kLocalConfig);
  SocketPair line;  // handed over as a BBS does; /L leaves it alone
  PtySession sysop(ADDREX_BINARY, {"/L", "/H3"}, node.path(), {}, kTerm, {{line.door, 3}});
  ASSERT_TRUE(sysop.WaitForText("Enter your name")) << ScreenText(sysop);
  sysop.Type(
      "Jane \x1b\t\x03"
      "Doe\x1b\r");
  ASSERT_TRUE(sysop.WaitForText("jane.doe@test-bbs.org")) << ScreenText(sysop);
  ASSERT_TRUE(sysop.WaitForText(kPromptEnd)) << ScreenText(sysop);
  sysop.Type("\r");
  EXPECT_EQ(0, sysop.WaitForExit(kGuardMs));
  EXPECT_TRUE(SameSettings(sysop.SettingsBefore(), sysop.Settings()));
  EXPECT_TRUE(sysop.CursorVisible());
  EXPECT_EQ("", ReadRest(line.caller));
  ExpectCallStillUpAfterTheRest(line);
}

// The caller keeps the door's input full in a chat. The echo keeps coming
// while the flood goes on (the door never waits for a pause in it), and the
// sysop's screen follows; the caller's Esc then ends the chat and a key the
// run.
TEST(EndInOrder, AFloodedChatKeepsEchoing) {
  TempDir node;
  WriteTestNode(node);
  SocketPair line;
  PtySession sysop(ADDREX_BINARY, {"/H3"}, node.path(), {}, kTerm, {{line.door, 3}});
  std::string stream;
  ASSERT_TRUE(ReadUntil(line.caller, kPromptEnd, stream));
  ASSERT_TRUE(sysop.WaitForText(kPromptEnd)) << ScreenText(sysop);
  sysop.Type(
      "\x1b"
      "c");  // Alt-C
  ASSERT_TRUE(ReadUntil(line.caller, "ALT-C quits", stream));

  // Write whenever the line takes more, so the door always finds a key
  // waiting, and count the echo that comes back meanwhile.
  const std::string flood(4096, 'w');
  constexpr std::size_t kEchoWanted = 16 * 1024;
  constexpr std::size_t kMostSent = 2 * 1024 * 1024;
  std::size_t sent = 0, echoed = 0;
  while (echoed < kEchoWanted && sent < kMostSent) {
    pollfd p = {line.caller, POLLIN | POLLOUT, 0};
    if (poll(&p, 1, kGuardMs) <= 0) break;
    if (p.revents & POLLIN) {
      char buf[65536];
      ssize_t n = read(line.caller, buf, sizeof buf);
      if (n <= 0) break;
      echoed += static_cast<std::size_t>(std::count(buf, buf + n, 'w'));
    }
    if (p.revents & POLLOUT) {
      ssize_t n = send(line.caller, flood.data(), flood.size(), MSG_DONTWAIT);
      if (n > 0) sent += static_cast<std::size_t>(n);
    }
  }
  EXPECT_GE(echoed, kEchoWanted) << "sent " << sent;
  ASSERT_TRUE(sysop.WaitForText("wwwwwwwwwwwwwwwwwwww")) << ScreenText(sysop);

  WriteAll(line.caller, "\x1b");
  std::string rest;
  EXPECT_TRUE(ReadUntil(line.caller, "Chat with ya later", rest));
  WriteAll(line.caller, "\r");
  EXPECT_EQ(0, sysop.WaitForExit(kGuardMs));
  EXPECT_TRUE(SameSettings(sysop.SettingsBefore(), sysop.Settings()));
  ExpectCallStillUpAfterTheRest(line);
}

}  // namespace
