// The program at a real terminal: "/?" shows the help screen and ends with
// exit code 1; anything else runs the door. Read back through a terminal
// emulator, with the terminal's settings compared before and after.
#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/pty_session.h"
#include "tests/fakes/temp_dir.h"

namespace {

constexpr const char* kHelpLines[] = {
    "         Addrex Version 1.0",
    "         --------------------",
    " ",
    "/?   - This screen ",
    "/B#  - Sets the locked baud rate to #, ex. addrex.exe /B57600 ",
    "/D?  - Path to where the Drop file is found, ex. addrex.exe /Dc:\\bbs ",
    "/L   - Local Mode ",
    "/Nx  - x is the node number, ex. addrex.exe /N1 ",
    "/Hx  - Used for passing a hot OS/2 com handle to door",
};

std::string Padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

constexpr int kWhite = 15, kBlack = 0, kLightRed = 9;  // terminal palette indexes

TEST(HelpScreen, NineLinesInWhiteOnBlackThenExitCodeOne) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"alone", {"/?"}},
      {"other arguments after it", {"/?", "/L", "/N2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PtySession run(ADDREX_BINARY, c.args, dir.path());
    ASSERT_EQ(1, run.WaitForExit());
    for (int row = 1; row <= 9; ++row) {
      SCOPED_TRACE(testing::Message() << "row " << row);
      EXPECT_EQ(Padded(kHelpLines[row - 1]), run.RowText(row));
      for (int column = 1; column <= 80; ++column) {
        ASSERT_EQ(kWhite, run.Foreground(column, row)) << "column " << column;
        ASSERT_EQ(kBlack, run.Background(column, row)) << "column " << column;
      }
    }
    // The shell's prompt comes below the text, which stays readable.
    EXPECT_EQ(Padded(""), run.RowText(10));
    EXPECT_EQ(1, run.CursorX());
    EXPECT_EQ(10, run.CursorY());
    EXPECT_TRUE(run.CursorVisible());
    EXPECT_TRUE(SameSettings(run.SettingsBefore(), run.Settings()));
  }
}

// Only a first argument of exactly "/?" asks for help; otherwise the door
// runs, and without its configuration file it ends at once.
TEST(HelpScreen, OtherwiseTheDoorRuns) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"no argument", {}},
      {"longer first argument", {"/?x"}},
      {"help as the second argument", {"/L", "/?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PtySession run(ADDREX_BINARY, c.args, dir.path());
    ASSERT_EQ(1, run.WaitForExit());
    const std::string message = "HEY! Can't Load \"addrex.cfg\", which is the Config File!";
    EXPECT_EQ(Padded(""), run.RowText(1));
    EXPECT_EQ(Padded(message), run.RowText(2));
    for (int column = 1; column <= static_cast<int>(message.size()); ++column)
      ASSERT_EQ(kLightRed, run.Foreground(column, 2)) << "column " << column;
    EXPECT_EQ(3, run.CursorY());
    EXPECT_TRUE(run.CursorVisible());
    EXPECT_TRUE(SameSettings(run.SettingsBefore(), run.Settings()));
  }
}

}  // namespace
