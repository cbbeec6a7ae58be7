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

}  // namespace
