// The address screen as a BBS launches the door and as the caller receives
// it, byte for byte. The caller's whole stream is compared with a reviewed
// fixture and rendered by a real terminal emulator (libvterm) to check the
// picture where the caller sees it.
//
// The fixture tests/fixtures/screens/ansi_caller.bin was written by this
// test (ADDREX_WRITE_FIXTURES=1) from the door's own output and then
// reviewed: rendered at 80x25 (the picture is in the issue notes), its
// escape sequences read through against the colour and cursor tables (every
// colour change is one ESC [ ... m of the foreground or background table,
// every move one ESC [ row ; column H), and its positions and colours checked
// by the assertions below. Any change to it must be reviewed the same way.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/fakes/door_process.h"
#include "tests/fakes/emulation.h"
#include "tests/fakes/fd_helpers.h"
#include "tests/fakes/pty_session.h"
#include "tests/fakes/remote_screen.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/test_node.h"

namespace {

const std::string kPromptEnd = "To continue";
// What follows the caller's key: the final clear in the terminal's own
// colours, then the exit's colour reset.
const std::string kAfterKey = "\x1b[0m\x1b[2J\x1b[H\x1b[0m";

const char kConfig[] = "Test BBS\r\nSam Sysop\r\nDOOR.SYS\r\n0\r\n\r\ntest-bbs.org\r\n";

std::string DoorSys(const char* terminalMode) {
  // Line 1 is a placeholder port, as Linux BBS packages write it; the
  // handle says where the caller is.
  const char* lines[] = {"COM1:",       "38400",    "8",        "1",  "38400",
                         "Y",           "Y",        "Y",        "Y",  "John Smith",
                         "Springfield", "555-0100", "555-0100", "",   "30",
                         "1",           "12/16/26", "3600",     "60", terminalMode};
  std::string sys;
  for (const char* line : lines) sys += std::string(line) + "\r\n";
  return sys;
}

std::string FixturePath() {
  return std::string(ADDREX_SOURCE_DIR) + "/tests/fixtures/screens/ansi_caller.bin";
}

std::string ReadFixture() {
  std::ifstream in(FixturePath(), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Runs one call: the door on `line` (the BBS's end), the caller on
// `caller`; reads until the prompt, presses Enter, reads to the end.
// Returns the caller's whole stream; `exitCode` gets the door's.
std::string RunCall(const TempDir& node, int line, int caller, DoorProcess::LineAs as,
                    std::vector<std::string> args, int& exitCode) {
  DoorProcess door(node.path(), line, as, std::move(args));
  std::string stream;
  EXPECT_TRUE(ReadUntil(caller, kPromptEnd, stream));
  WriteAll(caller, "\r");
  exitCode = door.WaitForExit();
  // The BBS keeps its end open, so there is no end of file: take what came.
  while (WaitReadable(caller, 200)) {
    char buf[4096];
    ssize_t n = read(caller, buf, sizeof buf);
    if (n <= 0) break;
    stream.append(buf, static_cast<std::size_t>(n));
  }
  return stream;
}

// The picture as the caller's terminal shows it, just before the key.
void ExpectCallerPicture(const std::string& screenBytes) {
  // Every byte of 0x80 and above in this stream is a code page 437 block of
  // the art; libvterm has no code page 437, so each is shown as '#'.
  std::string shown = screenBytes;
  for (char& c : shown)
    if (static_cast<unsigned char>(c) >= 0x80) c = '#';
  RemoteScreen screen;
  screen.Feed(shown);
  auto text = [&](int column, int row, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) s += screen.Char(column + i, row);
    return s;
  };
  // The frame's edges.
  for (int row : {1, 2, 3, 4, 5, 16, 17, 18, 19, 20, 21, 22}) {
    SCOPED_TRACE(row);
    EXPECT_EQ('#', screen.Char(1, row));
    EXPECT_EQ('#', screen.Char(79, row));
    EXPECT_EQ(' ', screen.Char(80, row));
  }
  EXPECT_EQ("Test BBS", text(25, 1, 8));
  EXPECT_EQ(10, screen.Foreground(25, 1));
  EXPECT_EQ("Your Email address on this system is:", text(36, 7, 37));
  EXPECT_EQ(12, screen.Foreground(36, 7));
  EXPECT_EQ("john.smith@test-bbs.org", text(36, 8, 23));
  EXPECT_EQ(9, screen.Foreground(36, 8));
  EXPECT_EQ("Addrex Version 1.0.", text(29, 19, 19));
  EXPECT_EQ(12, screen.Foreground(29, 19));
  EXPECT_EQ(4, screen.Foreground(30, 19));
  EXPECT_EQ("Press <ENTER> To continue", text(29, 23, 25));
  EXPECT_EQ(7, screen.Foreground(29, 23));
  EXPECT_EQ(12, screen.Foreground(36, 23));
}

// After the door has ended, the BBS's end still carries the call both ways.
void ExpectCallStillUp(int bbsEnd, int caller) {
  WriteAll(bbsEnd, "back at the BBS");
  EXPECT_EQ("back at the BBS", ReadBytes(caller, 15));
  WriteAll(caller, "k");
  EXPECT_EQ("k", ReadBytes(bbsEnd, 1));
}

TEST(BbsLaunch, AnsiCallerOnSocketGetsTheReviewedStream) {
  TempDir node;
  node.Write("addrex.cfg", kConfig);
  node.Write("door.sys", DoorSys("GR"));
  SocketPair line;
  int exitCode = -1;
  // The upper-cased /D path must still find the node directory and door.sys.
  std::string stream = RunCall(node, line.door, line.caller, DoorProcess::LineAs::kDescriptor3,
                               {"/D" + node.path(), "/N1", "/H3"}, exitCode);
  EXPECT_EQ(0, exitCode);
  if (std::getenv("ADDREX_WRITE_FIXTURES"))
    std::ofstream(FixturePath(), std::ios::binary) << stream;
  EXPECT_EQ(ReadFixture(), stream);
  ASSERT_GT(stream.size(), kAfterKey.size());
  EXPECT_EQ(kAfterKey, stream.substr(stream.size() - kAfterKey.size()));
  ExpectCallerPicture(stream.substr(0, stream.find(kPromptEnd) + kPromptEnd.size()));
  ExpectCallStillUp(line.door, line.caller);
}

TEST(BbsLaunch, DorinfoCallerGetsTheSameStream) {
  TempDir node;
  node.Write("addrex.cfg", "Test BBS\r\nSam Sysop\r\nDORINFO.DEF\r\n0\r\n\r\ntest-bbs.org\r\n");
  node.Write("DORINFO1.DEF",
             "Test BBS\r\nSAM\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJOHN\r\nSMITH\r\n"
             "Springfield\r\n1\r\n30\r\n60\r\n");
  SocketPair line;
  int exitCode = -1;
  std::string stream = RunCall(node, line.door, line.caller, DoorProcess::LineAs::kDescriptor3,
                               {"/D" + node.path(), "/N1", "/H3"}, exitCode);
  EXPECT_EQ(0, exitCode);
  EXPECT_EQ(ReadFixture(), stream);
  ExpectCallStillUp(line.door, line.caller);
}

TEST(BbsLaunch, AsciiCallerGetsNoEscapesButTheLastReset) {
  TempDir node;
  node.Write("addrex.cfg", kConfig);
  node.Write("DOOR.SYS", DoorSys("NG"));
  SocketPair line;
  int exitCode = -1;
  std::string stream = RunCall(node, line.door, line.caller, DoorProcess::LineAs::kDescriptor3,
                               {"/D" + node.path(), "/H3"}, exitCode);
  EXPECT_EQ(0, exitCode);
  ASSERT_GE(stream.size(), 4u);
  EXPECT_EQ("\x1b[0m", stream.substr(stream.size() - 4));
  EXPECT_EQ(stream.size() - 4, stream.find('\x1b'));
  // Without cursor positioning the pieces follow one another at the cursor.
  EXPECT_NE(std::string::npos, stream.find("Test BBS\r\n"));
  EXPECT_NE(std::string::npos, stream.find("john.smith@test-bbs.org\r\n"));
  ExpectCallStillUp(line.door, line.caller);
}

TEST(BbsLaunch, PseudoTerminalOnStandardIoGetsTheSameStream) {
  TempDir node;
  node.Write("addrex.cfg", kConfig);
  node.Write("DOOR.SYS", DoorSys("GR"));
  PtyPair pty;
  termios before{};
  tcgetattr(pty.slave, &before);
  int exitCode = -1;
  std::string stream = RunCall(node, pty.slave, pty.master, DoorProcess::LineAs::kStandardIo,
                               {"/D" + node.path(), "/H0"}, exitCode);
  EXPECT_EQ(0, exitCode);
  // The door's terminal is raw while it runs, so the bytes pass unchanged;
  // no telnet there, so no requests for it.
  EXPECT_EQ(ReadFixture().substr(kCharacterModeRequests.size()), stream);
  termios after{};
  tcgetattr(pty.slave, &after);
  EXPECT_TRUE(SameSettings(before, after));
}

TEST(BbsLaunch, LocalRunShowsThePictureAndTheStatusBar) {
  TempDir node;
  node.Write("addrex.cfg", kConfig);
  PtySession sysop(ADDREX_BINARY, {"/L"}, node.path());
  ASSERT_TRUE(sysop.WaitForText("hit enter for Sam Sysop"));
  sysop.Type("\r");
  ASSERT_TRUE(sysop.WaitForText("To continue"));
  EXPECT_EQ("Test BBS", sysop.RowText(1).substr(sysop.RowText(1).find("Test BBS"), 8));
  // Unicode block characters for the code page 437 art.
  EXPECT_EQ(0, sysop.RowText(1).rfind("\u2584\u2584\u2584", 0));
  EXPECT_NE(std::string::npos, sysop.RowText(8).find("sam.sysop@test-bbs.org"));
  std::string bar = sysop.RowText(25);
  EXPECT_EQ(0, bar.rfind(" Node #1 \u00b7 Sam Sysop", 0));
  EXPECT_NE(std::string::npos, bar.find("ALT-C to Chat"));
  EXPECT_NE(std::string::npos, bar.find("Time Left: 120mins"));
  // Yellow (bright yellow, palette 11) on magenta (palette 5).
  EXPECT_EQ(11, sysop.Foreground(2, 25));
  EXPECT_EQ(5, sysop.Background(2, 25));
  sysop.Type("\r");
  EXPECT_EQ(0, sysop.WaitForExit());
  EXPECT_TRUE(SameSettings(sysop.SettingsBefore(), sysop.Settings()));
}

}  // namespace

// A BBS's pump as WWIV's STDIO mode runs it: the door on a pseudo-terminal
// that it leads, and a parent that copies one byte from the master per
// poll() and stops as soon as its child has ended, reading nothing more. The
// door waits for the pump to take its last bytes before it ends, so every
// run gets the last clear and reset whole. (Before, most runs were cut,
// often inside an escape sequence.) The waits only guard against a hang.
TEST(BbsLaunch, PumpThatStopsWithTheDoorGetsTheLastBytes) {
  // The door waits for the pump only on the controlling terminal of its own
  // session, which it cannot see under emulation.
  SKIP_UNDER_EMULATION(kNoControllingTerminalUnderQemu);
  constexpr int kRuns = 5;
  int whole = 0;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    TempDir node;
    node.Write("addrex.cfg", kConfig);
    node.Write("DOOR.SYS", DoorSys("GR"));
    PtyPair pty;
    DoorProcess door(node.path(), pty.slave, DoorProcess::LineAs::kControllingTerminal,
                     {"/D" + node.path(), "/H0"});
    close(pty.slave);
    pty.slave = -1;
    std::string stream;
    bool keySent = false;
    for (;;) {
      // The child's end, looked at without reaping it, before every byte.
      siginfo_t info{};
      ASSERT_EQ(0,
                waitid(P_PID, static_cast<id_t>(door.pid()), &info, WEXITED | WNOHANG | WNOWAIT));
      if (info.si_pid != 0) break;
      pollfd p{pty.master, POLLIN, 0};
      ASSERT_EQ(1, poll(&p, 1, 10000)) << "the door neither wrote nor ended";
      char byte;
      if (read(pty.master, &byte, 1) != 1) {
        // The door has closed its side; its end comes next.
        ASSERT_EQ(0, door.WaitForExit(10000));
        break;
      }
      stream += byte;
      if (!keySent && stream.size() >= kPromptEnd.size() &&
          stream.compare(stream.size() - kPromptEnd.size(), kPromptEnd.size(), kPromptEnd) == 0) {
        WriteAll(pty.master, "\r");
        keySent = true;
      }
    }
    EXPECT_EQ(0, door.WaitForExit(10000));
    ASSERT_TRUE(keySent);
    const std::string end = "\x1b[2J\x1b[H\x1b[0m";
    bool ended = stream.size() >= end.size() &&
                 stream.compare(stream.size() - end.size(), end.size(), end) == 0;
    EXPECT_TRUE(ended) << "the stream ends "
                       << testing::PrintToString(stream.substr(stream.size() - 12));
    whole += ended ? 1 : 0;
  }
  EXPECT_EQ(kRuns, whole);
}
