// The sysop's terminal and keyboard on a real pseudo-terminal: raw mode and
// its exact restoration, what is written, keys read, a terminal that goes.
#include "platform/terminal/local_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <csignal>

#include "platform/process/clock_linux.h"
#include "platform/process/program_end.h"
#include "platform/process/wait_signals.h"
#include "platform/terminal/console.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/fd_helpers.h"

namespace {

termios SettingsOf(int fd) {
  termios mode{};
  tcgetattr(fd, &mode);
  return mode;
}

// Reads keys until `want` have come (a terminal may pass the typed bytes on
// in pieces), then every key still waiting. The waits between them only
// bound a hang.
std::string KeysFrom(Keyboard& keyboard, int fd, std::size_t want) {
  std::string keys;
  for (int waited = 0; keys.size() < want && waited < 20000;) {
    if (keyboard.KeyWaiting()) {
      keys += static_cast<char>(keyboard.ReadKeyCode());
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 20);
    waited += 20;
  }
  while (keyboard.KeyWaiting()) keys += static_cast<char>(keyboard.ReadKeyCode());
  return keys;
}

TEST(LocalTerminal, NothingWhenNotATerminal) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  EXPECT_EQ(nullptr, MakeLinuxTerminal(fds[1], Ecma48Codes(16)));
  EXPECT_EQ(nullptr, MakeLinuxKeyboard(fds[0], {}));
  close(fds[0]);
  close(fds[1]);
}

TEST(LocalTerminal, RawModeThenExactlyAsBefore) {
  struct Case {
    const char* name;
    bool screen, keyboard;
  };
  const Case cases[] = {{"screen and keyboard", true, true},
                        {"screen only", true, false},
                        {"keyboard only", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPair pty;
    termios before = SettingsOf(pty.slave);
    std::unique_ptr<Terminal> terminal;
    std::unique_ptr<Keyboard> keyboard;
    if (c.screen) terminal = MakeLinuxTerminal(pty.slave, Ecma48Codes(16));
    if (c.keyboard) keyboard = MakeLinuxKeyboard(pty.slave, {});
    termios raw = SettingsOf(pty.slave);
    EXPECT_EQ(0u, raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
    EXPECT_EQ(0u, raw.c_iflag & (IXON | ICRNL));
    EXPECT_EQ(1, raw.c_cc[VMIN]);
    ScreenModel screen;
    if (terminal) terminal->Restore(screen);
    if (keyboard) keyboard->Restore();
    EXPECT_TRUE(SameSettings(before, SettingsOf(pty.slave)));
  }
}

TEST(LocalTerminal, WritesOnlyWhatChangedAndTheBellWithIt) {
  PtyPair pty;
  const TerminalCodes codes = Ecma48Codes(16);
  std::unique_ptr<Terminal> terminal = MakeLinuxTerminal(pty.slave, codes);
  ScreenModel screen;
  screen.Write("hello");
  PresentedFrame first = FrameOf(screen);
  std::string full = FrameUpdate(nullptr, first, TerminalSize{}, codes);
  terminal->Present(screen);
  terminal->Present(screen);  // unchanged: nothing
  terminal->Bell();
  terminal->Present(screen);  // the bell alone
  screen.Write("!");
  std::string change = FrameUpdate(&first, FrameOf(screen), TerminalSize{}, codes);
  terminal->Present(screen);
  std::string farewell = FarewellUpdate(FrameOf(screen), TerminalSize{}, codes);
  terminal->Restore(screen);
  std::string want = full + "\a" + change + farewell;
  EXPECT_EQ(want, ReadBytes(pty.master, want.size()));
}

// A terminal smaller than the screen shows what fits; after a resize the
// whole screen is drawn again at the new size.
TEST(LocalTerminal, DrawsWhatFitsAndRedrawsAfterAResize) {
  PtyPair pty;
  winsize small = {};
  small.ws_col = 40;
  small.ws_row = 10;
  ioctl(pty.master, TIOCSWINSZ, &small);
  const TerminalCodes codes = Ecma48Codes(16);
  std::unique_ptr<Terminal> terminal = MakeLinuxTerminal(pty.slave, codes);
  ScreenModel screen;
  screen.Write(std::string(2000 - 1, '#'));
  PresentedFrame frame = FrameOf(screen);
  std::string first = FrameUpdate(nullptr, frame, TerminalSize{40, 10}, codes);
  terminal->Present(screen);
  EXPECT_EQ(first, ReadBytes(pty.master, first.size()));

  winsize full = {};
  full.ws_col = 80;
  full.ws_row = 25;
  ioctl(pty.master, TIOCSWINSZ, &full);
  std::raise(SIGWINCH);  // the kernel sends it to the terminal's own session only
  std::string again = FrameUpdate(nullptr, frame, TerminalSize{80, 25}, codes);
  terminal->Present(screen);
  EXPECT_EQ(again, ReadBytes(pty.master, again.size()));
  terminal->Restore(screen);
}

TEST(LocalTerminal, ATerminalThatGoesMakesThePresenterQuiet) {
  PtyPair pty;
  std::unique_ptr<Terminal> terminal = MakeLinuxTerminal(pty.slave, Ecma48Codes(16));
  close(pty.master);
  pty.master = -1;
  ScreenModel screen;
  screen.Write("nobody reads this");
  terminal->Present(screen);
  terminal->Bell();
  terminal->Restore(screen);
}

TEST(LocalTerminal, KeysAsPcKeyCodes) {
  PtyPair pty;
  std::unique_ptr<Keyboard> keyboard = MakeLinuxKeyboard(pty.slave, {});
  EXPECT_EQ(pty.slave, keyboard->PollFd());
  EXPECT_FALSE(keyboard->KeyWaiting());
  WriteAll(pty.master, "a\r\x7f\x03\x1b[A\x1bh");
  EXPECT_EQ(std::string("a\r\x08\x03\0\x48\0\x23", 8), KeysFrom(*keyboard, pty.slave, 8));
  // A lone Esc is the key 27 once nothing follows it.
  WriteAll(pty.master, "\x1b");
  EXPECT_EQ("\x1b", KeysFrom(*keyboard, pty.slave, 1));
  keyboard->Restore();
}

// A key wait sleeps on the keyboard's descriptor; a lone Esc brings no
// further byte, so the keyboard says when it becomes the key.
TEST(LocalTerminal, LoneEscIsDueWithinTheEscapeWait) {
  PtyPair pty;
  std::unique_ptr<Keyboard> keyboard = MakeLinuxKeyboard(pty.slave, {});
  EXPECT_EQ(-1, keyboard->DueInMs());
  WriteAll(pty.master, "\x1b");
  pollfd p{pty.slave, POLLIN, 0};
  ASSERT_EQ(1, poll(&p, 1, 10000));
  if (!keyboard->KeyWaiting()) {  // read now: the Esc waits for what follows
    int due = keyboard->DueInMs();
    EXPECT_GE(due, 0);
    EXPECT_LE(due, 50);
    // Nothing more comes: a wait for that long ends with the key there.
    LinuxClock clock;
    int fds[] = {keyboard->PollFd()};
    clock.WaitForInput(fds, 1, due, SignalsNoted());
  }
  EXPECT_TRUE(keyboard->KeyWaiting());
  EXPECT_EQ(0, keyboard->DueInMs());  // a key is held
  EXPECT_EQ(27, keyboard->ReadKeyCode());
  EXPECT_EQ(-1, keyboard->DueInMs());
  keyboard->Restore();
}

TEST(LocalTerminal, NoKeysAfterTheEndOfInput) {
  PtyPair pty;
  std::unique_ptr<Keyboard> keyboard = MakeLinuxKeyboard(pty.slave, {});
  close(pty.master);
  pty.master = -1;
  EXPECT_FALSE(keyboard->KeyWaiting());
  EXPECT_FALSE(keyboard->KeyWaiting());
  // Nothing left to wait on, so a wait cannot wake at once forever.
  EXPECT_EQ(-1, keyboard->PollFd());
  keyboard->Restore();
}

// SIGTERM at a terminal: the door ends at its next wait through the exit
// chain, and the terminal is as it was before.
TEST(LocalTerminal, SignalEndRestoresTheTerminal) {
  PtyPair pty;
  termios before = SettingsOf(pty.slave);
  FreshDoor fresh;
  std::unique_ptr<Terminal> terminal = MakeLinuxTerminal(pty.slave, Ecma48Codes(16));
  std::unique_ptr<Keyboard> keyboard = MakeLinuxKeyboard(pty.slave, {});
  Platform().terminal = terminal.get();
  Platform().keyboard = keyboard.get();
  InstallSignalHandlers();
  ConsoleWriteLine("waiting");
  std::raise(SIGTERM);
  EXPECT_EQ(143, ExitCodeOf([] { WaitForInput(1); }));
  std::signal(SIGTERM, SIG_DFL);
  EXPECT_TRUE(SameSettings(before, SettingsOf(pty.slave)));
  std::string shown;
  EXPECT_TRUE(ReadUntil(pty.master, "\x1b[2;1H\x1b[?25h", shown));
  EXPECT_NE(std::string::npos, shown.find("waiting"));
}

// A terminal whose buffer is full (nobody reads it) never holds the door:
// Present returns at once while it takes nothing, later frames are skipped,
// and once it takes output again it gets the rest of the frame it was taking
// and then the screen as it is now.
TEST(LocalTerminal, AFullTerminalNeverBlocksAndCatchesUp) {
  PtyPair pty;
  const TerminalCodes codes = Ecma48Codes(16);
  std::unique_ptr<Terminal> terminal = MakeLinuxTerminal(pty.slave, codes);
  ASSERT_NE(nullptr, terminal);
  EXPECT_EQ(-1, terminal->DueInMs());
  // Fill the terminal through a description of the test's own.
  int filler = open(ptsname(pty.master), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  const std::string dots(4096, '.');
  while (write(filler, dots.data(), dots.size()) > 0) {
  }
  close(filler);
  // The descriptor the terminal was made on keeps its flags.
  EXPECT_EQ(0, fcntl(pty.slave, F_GETFL) & O_NONBLOCK);

  ScreenModel screen;
  for (int frame = 0; frame < 50; ++frame) {
    screen.Write("frame " + std::to_string(frame) + " ");
    terminal->Present(screen);  // returns: nothing is taken
  }
  // A key wait comes back to it after a while, without a change of the model.
  EXPECT_GT(terminal->DueInMs(), 0);
  screen.Write("latest");
  // The reader comes back: everything it takes, with a present after each
  // read, until the latest text has come.
  std::string got;
  for (int tries = 0; tries < 200 && got.find("latest") == std::string::npos; ++tries) {
    terminal->Present(screen);
    pollfd p{pty.master, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[65536];
    ssize_t n = read(pty.master, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_NE(std::string::npos, got.find("latest"));
  terminal->Restore(screen);
}

// A stop (SIGTSTP) gives the terminal its settings back and leaves the cursor
// shown below the screen; going on takes raw mode again and draws the whole
// screen afresh.
TEST(LocalTerminal, SuspendAndResume) {
  PtyPair pty;
  termios before = SettingsOf(pty.slave);
  const TerminalCodes codes = Ecma48Codes(16);
  std::unique_ptr<Terminal> terminal = MakeLinuxTerminal(pty.slave, codes);
  ScreenModel screen;
  screen.Write("hello");
  terminal->Present(screen);
  std::string first = FrameUpdate(nullptr, FrameOf(screen), TerminalSize{}, codes);
  EXPECT_EQ(first, ReadBytes(pty.master, first.size()));
  termios raw = SettingsOf(pty.slave);

  terminal->Suspend(screen);
  EXPECT_TRUE(SameSettings(before, SettingsOf(pty.slave)));
  std::string farewell = FarewellUpdate(FrameOf(screen), TerminalSize{}, codes);
  EXPECT_EQ(farewell, ReadBytes(pty.master, farewell.size()));
  terminal->Present(screen);  // stopped: nothing

  terminal->Resume();
  EXPECT_TRUE(SameSettings(raw, SettingsOf(pty.slave)));
  terminal->Present(screen);
  EXPECT_EQ(first, ReadBytes(pty.master, first.size()));
  terminal->Restore(screen);
  EXPECT_TRUE(SameSettings(before, SettingsOf(pty.slave)));
}

}  // namespace
