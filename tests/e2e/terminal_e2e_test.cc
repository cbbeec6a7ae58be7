// The door run locally at a real terminal: keys typed at the sysop's
// keyboard, the screen as a terminal emulator shows it, and the terminal's
// settings exactly as before on every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/fakes/pty_session.h"
#include "tests/fakes/temp_dir.h"

namespace {

void WriteConfig(const TempDir& dir) {
  dir.Write("addrex.cfg", "Test BBS\r\nSam Sysop\r\nLOCAL\r\n0\r\n\r\ntest-bbs.org\r\n");
}

std::string ScreenText(const PtySession& run) {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += run.RowText(row) + "\n";
  return text;
}

TEST(TerminalEndToEnd, LocalRunWithTypedName) {
  TempDir dir;
  WriteConfig(dir);
  PtySession run(ADDREX_BINARY, {"/L"}, dir.path());
  ASSERT_TRUE(run.WaitForText("Enter your name")) << ScreenText(run);
  run.Type("Jane Doe\x7f\r");  // Backspace arrives as DEL from a terminal
  ASSERT_TRUE(run.WaitForText("jane.do@test-bbs.org")) << ScreenText(run);
  run.Type("\r");
  EXPECT_EQ(0, run.WaitForExit());
  EXPECT_TRUE(run.CursorVisible());
  EXPECT_TRUE(SameSettings(run.SettingsBefore(), run.Settings()));
}

TEST(TerminalEndToEnd, SignalsEndTheRunAndRestoreTheTerminal) {
  struct Case {
    int signal;
    int code;
  };
  for (const Case& c : {Case{SIGTERM, 143}, Case{SIGHUP, 129}}) {
    SCOPED_TRACE(c.signal);
    TempDir dir;
    WriteConfig(dir);
    PtySession run(ADDREX_BINARY, {"/L"}, dir.path());
    ASSERT_TRUE(run.WaitForText("Enter your name")) << ScreenText(run);
    run.Signal(c.signal);
    EXPECT_EQ(c.code, run.WaitForExit());
    // The last screen stays readable; the terminal is as it was.
    EXPECT_NE(std::string::npos, ScreenText(run).find("Enter your name"));
    EXPECT_TRUE(run.CursorVisible());
    EXPECT_TRUE(SameSettings(run.SettingsBefore(), run.Settings()));
  }
}

// The door sleeps in its key wait; a resize of the sysop's window ends the
// wait at once and the screen is drawn anew (a whole frame, not the one
// field of a minute's refresh), and a key still ends the run.
TEST(TerminalEndToEnd, ResizeWhileWaitingRedrawsAtOnce) {
  TempDir dir;
  WriteConfig(dir);
  PtySession run(ADDREX_BINARY, {"/L"}, dir.path());
  ASSERT_TRUE(run.WaitForText("Enter your name")) << ScreenText(run);
  run.Type("Jane Doe\r");
  ASSERT_TRUE(run.WaitForText("jane.doe@test-bbs.org")) << ScreenText(run);
  // The whole screen is out once the prompt, drawn last, is: the door waits
  // for a key.
  ASSERT_TRUE(run.WaitForText("To continue")) << ScreenText(run);
  std::size_t before = run.Output().size();
  run.Resize(30, 100);
  // A whole frame, far more than the one field that a minute's refresh
  // draws; the guard only bounds a hang.
  for (int i = 0; i < 400 && run.Output().size() < before + 1000; ++i)
    run.WaitForText("pumps what is still coming", 50);
  EXPECT_GE(run.Output().size(), before + 1000);
  EXPECT_NE(std::string::npos, ScreenText(run).find("jane.doe@test-bbs.org"));
  run.Type("\r");
  EXPECT_EQ(0, run.WaitForExit());
}

// The help screen on terminals of other kinds: the colours they have, the
// common ECMA-48 codes when terminfo does not know the terminal, and nothing
// at all on a terminal that cannot address its cursor.
TEST(TerminalEndToEnd, KindsOfTerminal) {
  struct Case {
    const char* term;
    int foreground;  // palette index of the help text
    bool bold;
  };
  const Case cases[] = {
      {"xterm-256color", 15, false},
      {"xterm", 7, true},  // eight colours: white is bold light grey
      {"linux", 7, true},
      {"addrex-no-such-terminal", 15, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    PtySession run(ADDREX_BINARY, {"/?"}, "", {}, c.term);
    EXPECT_EQ(1, run.WaitForExit());
    EXPECT_EQ(0u, run.RowText(1).find("         Addrex Version 1.0  "));
    EXPECT_EQ(c.foreground, run.Foreground(10, 1));
    EXPECT_EQ(c.bold, run.Bold(10, 1));
    EXPECT_EQ(0, run.Background(10, 1));
    EXPECT_EQ(10, run.CursorY());
    EXPECT_TRUE(SameSettings(run.SettingsBefore(), run.Settings()));
  }
  PtySession dumb(ADDREX_BINARY, {"/?"}, "", {}, "dumb");
  EXPECT_EQ(1, dumb.WaitForExit());
  EXPECT_EQ("", dumb.Output());
  EXPECT_TRUE(SameSettings(dumb.SettingsBefore(), dumb.Settings()));
}

}  // namespace
