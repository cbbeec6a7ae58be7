// Callers' terminals of today, end to end with the built door: a telnet
// client on a real TCP connection handed over as /H3, the same socket with
// telnet off (/T0), a pseudo-terminal line, a UTF-8 terminal (/U), and a
// VT-style terminal that does not home the cursor on ESC [2J.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/terminal/cp437.h"
#include "tests/fakes/door_call.h"
#include "tests/fakes/door_process.h"
#include "tests/fakes/fd_helpers.h"
#include "tests/fakes/remote_screen.h"
#include "tests/fakes/test_node.h"

namespace {

using namespace std::string_literals;

const std::string kPromptEnd = "To continue";
// IAC DO ECHO, IAC WILL NAWS, IAC SB NAWS 0 80 0 25 IAC SE: what a telnet
// client sends as it connects.
const std::string kNegotiation = "\xff\xfd\x01\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s;
// The window resized to 100x40: IAC SB NAWS 0 100 0 40 IAC SE.
const std::string kResize = "\xff\xfa\x1f\x00\x64\x00\x28\xff\xf0"s;

// A TCP connection over loopback: `caller` is the client's end, `door` the
// end the BBS accepted and hands to the door.
struct TcpPair {
  TcpPair() {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      if (listener >= 0) close(listener);
      return;
    }
    caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(caller, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
      door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
  }
  ~TcpPair() {
    if (caller >= 0) close(caller);
    if (door >= 0) close(door);
  }
  TcpPair(const TcpPair&) = delete;
  TcpPair& operator=(const TcpPair&) = delete;
  int caller = -1;
  int door = -1;
};

// True while the door has not ended: nothing comes for a moment and the
// process is still there.
bool StillWaiting(const DoorProcess& run, int caller) {
  if (WaitReadable(caller, 300)) return false;
  int status = 0;
  return waitpid(run.pid(), &status, WNOHANG) == 0;
}

// IAC WONT ECHO: echo given back at the end to a client that agreed to the
// door's IAC WILL ECHO (answered IAC DO ECHO).
const std::string kEchoGivenBack = "\xff\xfc\x01"s;

// The caller presses Enter as a telnet client in character mode does (CR NUL)
// and types on: the door ends normally, the caller has had the whole reviewed
// stream and then `givenBack`, and the door took the whole Enter, nothing
// more, so the BBS reads on from the caller's next key.
void ExpectEnterEndsTheCall(DoorCall& call, int caller, int door, const std::string& givenBack) {
  WriteAll(caller, "\r\0menu"s);
  EXPECT_EQ(0, call.door.WaitForExit());
  call.stream += ReadRest(caller);
  EXPECT_EQ(ReviewedStream() + givenBack, call.stream);
  EXPECT_EQ("menu", ReadBytes(door, 4));
  EXPECT_EQ("", ReadBytes(door, 1, 100));
}

// The reviewed stream of a UTF-8 caller (/U) on a socket with telnet on,
// written by Utf8CallerGetsTheSameStreamInUtf8 with ADDREX_WRITE_FIXTURES=1
// and reviewed as ansi_caller.bin is: rendered, its sequences read through.
std::string Utf8FixturePath() {
  return std::string(ADDREX_SOURCE_DIR) + "/tests/fixtures/screens/utf8_caller.bin";
}

std::string ReadUtf8Fixture() {
  std::ifstream fixture(Utf8FixturePath(), std::ios::binary);
  std::stringstream bytes;
  bytes << fixture.rdbuf();
  return bytes.str();
}

// The door's reviewed streams without their telnet requests, as a caller's
// terminal reads them: code page 437 (its art bytes as '#', which the
// emulator would not read as code page 437) and UTF-8 (/U).
struct CallerStream {
  const char* name;
  std::string bytes;
  bool utf8;
};
std::vector<CallerStream> CallerStreams() {
  std::string cp437 = ReviewedStreamWithoutTelnet();
  for (char& c : cp437)
    if (static_cast<unsigned char>(c) >= 0x80) c = '#';
  std::string utf8 = ReadUtf8Fixture();
  if (utf8.rfind(kCharacterModeRequests, 0) == 0) utf8.erase(0, kCharacterModeRequests.size());
  return {{"code page 437", cp437, false}, {"UTF-8", utf8, true}};
}

// What the caller sees while the door waits for the key: the stream up to
// the clear that follows the key.
std::string PictureOf(const std::string& stream) {
  return stream.substr(0, stream.rfind("\x1b[2J"));
}

}  // namespace

TEST(CallerTerminal, TelnetClientOnTcpNegotiatesResizesAndPressesEnter) {
  TcpPair tcp;
  ASSERT_GE(tcp.door, 0);
  DoorCall call(tcp.door, tcp.caller, DoorProcess::LineAs::kDescriptor3, {"/H3"});
  WriteAll(tcp.caller, kNegotiation);  // at connect, before the door has drawn anything
  ASSERT_TRUE(call.ReadToPrompt());
  WriteAll(tcp.caller, kResize);
  EXPECT_TRUE(StillWaiting(call.door, tcp.caller));
  ExpectEnterEndsTheCall(call, tcp.caller, tcp.door, kEchoGivenBack);
}

TEST(CallerTerminal, IacIacIsTheKeyFF) {
  SocketPair line;
  DoorCall call(line.door, line.caller, DoorProcess::LineAs::kDescriptor3, {"/H3"});
  ASSERT_TRUE(call.ReadToPrompt());
  WriteAll(line.caller, kNegotiation +
                            "\xff\xff"
                            "after");
  EXPECT_EQ(0, call.door.WaitForExit());
  EXPECT_EQ("after", ReadBytes(line.door, 5));
}

TEST(CallerTerminal, TelnetOffTakesTheFirstNegotiationByteAsTheKey) {
  SocketPair line;
  DoorCall call(line.door, line.caller, DoorProcess::LineAs::kDescriptor3, {"/H3", "/T0"});
  ASSERT_TRUE(call.ReadToPrompt());
  WriteAll(line.caller, kNegotiation);
  EXPECT_EQ(0, call.door.WaitForExit());
  EXPECT_EQ(kNegotiation.substr(1), ReadBytes(line.door, kNegotiation.size() - 1));
}

TEST(CallerTerminal, PseudoTerminalLineTakesFFAsAKey) {
  PtyPair pty;
  DoorCall call(pty.slave, pty.master, DoorProcess::LineAs::kStandardIo, {"/H0"});
  ASSERT_TRUE(call.ReadToPrompt());
  WriteAll(pty.master, "\xff"s);  // with telnet on this would wait for a command byte
  EXPECT_EQ(0, call.door.WaitForExit());
}

TEST(CallerTerminal, Utf8CallerGetsTheSameStreamInUtf8) {
  SocketPair line;
  DoorCall call(line.door, line.caller, DoorProcess::LineAs::kDescriptor3, {"/H3", "/U"});
  ASSERT_TRUE(call.ReadToPrompt());
  std::string screen = call.stream;
  WriteAll(line.caller, "\r");
  EXPECT_EQ(0, call.door.WaitForExit());
  call.stream += ReadRest(line.caller);
  if (std::getenv("ADDREX_WRITE_FIXTURES"))
    std::ofstream(Utf8FixturePath(), std::ios::binary) << call.stream;
  EXPECT_EQ(ReadUtf8Fixture(), call.stream);

  // Rendered by a UTF-8 terminal that draws bold in the base colour (VTE,
  // kitty): the frame's blocks and the texts, in place and in the colours
  // a BBS terminal shows for the code page 437 stream, bright ones bright.
  RemoteScreen caller(80, 25, true);
  caller.SetBoldIsBright(false);
  caller.Feed(screen.substr(kCharacterModeRequests.size()));
  std::string plain = ReviewedStreamWithoutTelnet();
  RemoteScreen reference(80, 25);  // the code page 437 stream, high bytes as '#'
  for (char& c : plain)
    if (static_cast<unsigned char>(c) >= 0x80) c = '#';
  reference.Feed(plain.substr(0, plain.find(kPromptEnd) + kPromptEnd.size()));
  int blocks = 0, bright = 0;
  for (int row = 1; row <= 24; ++row)
    for (int col = 1; col <= 80; ++col) {
      SCOPED_TRACE(testing::Message() << "column " << col << ", row " << row);
      char32_t glyph = caller.Glyph(col, row);
      if (reference.Char(col, row) == '#') {
        EXPECT_GE(Cp437UpperByteOf(glyph), 0x80);  // a glyph of the art
        ++blocks;
      } else {
        EXPECT_EQ(static_cast<char32_t>(reference.Char(col, row)), glyph);
      }
      EXPECT_EQ(reference.Background(col, row), caller.Background(col, row));
      if (glyph != U' ') {
        EXPECT_EQ(reference.Foreground(col, row), caller.DrawnForeground(col, row));
        bright += caller.DrawnForeground(col, row) >= 8;
      }
    }
  EXPECT_GT(blocks, 100);
  EXPECT_GT(bright, 100);
  EXPECT_EQ(U'\u2584', caller.Glyph(1, 1));  // the picture's top edge: lower half blocks
}

TEST(CallerTerminal, VtStyleTerminalDrawsThePictureInPlace) {
  // A VT-style terminal does not home the cursor on ESC [2J: the BBS's text
  // above leaves the cursor on row 21, and without the ESC [H the picture
  // would start there.
  std::string stream = ReviewedStreamWithoutTelnet();
  RemoteScreen vt;
  for (int i = 1; i <= 20; ++i) vt.Feed("BBS menu line " + std::to_string(i) + "\r\n");
  ASSERT_EQ(21, vt.CursorY());
  std::string screen = stream.substr(0, stream.find(kPromptEnd) + kPromptEnd.size());
  for (char& c : screen)
    if (static_cast<unsigned char>(c) >= 0x80) c = '#';
  vt.Feed(screen);
  std::string row1;
  for (int col = 1; col <= 80; ++col) row1 += vt.Char(col, 1);
  EXPECT_EQ('#', row1[0]);
  EXPECT_EQ("Test BBS", row1.substr(24, 8));
  std::string row23;
  for (int col = 29; col < 29 + 25; ++col) row23 += vt.Char(col, 23);
  EXPECT_EQ("Press <ENTER> To continue", row23);
}

TEST(CallerTerminal, SocketOnStandardIoReadsTelnetToo) {
  SocketPair line;
  DoorCall call(line.door, line.caller, DoorProcess::LineAs::kStandardIo, {"/H0"});
  ASSERT_TRUE(call.ReadToPrompt());
  WriteAll(line.caller, kNegotiation);
  EXPECT_TRUE(StillWaiting(call.door, line.caller));
  WriteAll(line.caller, "\r\n");
  EXPECT_EQ(0, call.door.WaitForExit());
  call.stream += ReadRest(line.caller);
  EXPECT_EQ(ReviewedStream() + kEchoGivenBack, call.stream);
}

// A telnet client never sends a bare IAC: a command whose bytes a pause
// splits (a slow link, a client's own delay) is still one command, however
// long the pause, and none of its bytes is a key or left for the BBS.
TEST(CallerTerminal, TelnetCommandSplitByAPauseIsStillACommand) {
  struct SplitCase {
    const char* name;
    std::string before, after;
    std::string givenBack;  // at the end, for what the client agreed to
  };
  const SplitCase cases[] = {
      {"IAC, pause, DO ECHO", "\xff"s, "\xfd\x01"s, kEchoGivenBack},
      {"window size cut in its payload", "\xff\xfa\x1f\x00"s, "\x50\x00\x19\xff\xf0"s, ""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    SocketPair line;
    DoorCall call(line.door, line.caller, DoorProcess::LineAs::kDescriptor3, {"/H3"});
    ASSERT_TRUE(call.ReadToPrompt());
    WriteAll(line.caller, c.before);
    usleep(1300 * 1000);  // longer than any bound a sequence once had
    WriteAll(line.caller, c.after);
    EXPECT_TRUE(StillWaiting(call.door, line.caller));
    ExpectEnterEndsTheCall(call, line.caller, line.door, c.givenBack);
  }
}

// With /U a broken character costs the caller one key: the door ends on its
// '?', and every byte after the character is left for the BBS: the key that
// cut it short, or the continuation bytes of a 5- or 6-byte form taken with
// it.
TEST(CallerTerminal, Utf8BrokenCharacterCostsOneKey) {
  struct BrokenCase {
    const char* name;
    std::string typed, left;
  };
  const BrokenCase cases[] = {
      {"cut short by a key",
       "\xc3"
       "bREST"s,
       "bREST"},
      {"five-byte form", "\xf8\x88\x80\x80\x80REST"s, "REST"},
      {"six-byte form", "\xfc\x84\x80\x80\x80\x80REST"s, "REST"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    SocketPair line;
    DoorCall call(line.door, line.caller, DoorProcess::LineAs::kDescriptor3, {"/H3", "/U"});
    ASSERT_TRUE(call.ReadToPrompt());
    WriteAll(line.caller, c.typed);  // one write: the door finds it all at once
    EXPECT_EQ(0, call.door.WaitForExit());
    EXPECT_EQ(c.left, ReadBytes(line.door, c.left.size()));
    EXPECT_EQ("", ReadBytes(line.door, 1, 100));
  }
}

// The caller's screen may have fewer rows than 24, or keep its last row for
// itself: tmux in an 80x24 window with its status line, GNU screen with
// "hardstatus alwayslastline", an 80x23 window, a BBS that keeps a status row
// out of its scroll region. On each, the picture keeps its first row, no row
// moves, and the cursor waits behind the prompt.
TEST(CallerTerminal, PictureStaysInPlaceOnScreensOfAnyHeight) {
  struct ScreenCase {
    const char* name;
    int rows;
    bool statusRow;  // the last row kept out of a scroll region
  };
  const ScreenCase screens[] = {
      {"23 rows", 23, false},
      {"24 rows", 24, false},
      {"25 rows", 25, false},
      {"50 rows", 50, false},
      {"24 rows, rows 1-23 a scroll region", 24, true},
      {"25 rows, rows 1-24 a scroll region", 25, true},
  };
  for (const CallerStream& stream : CallerStreams()) {
    const std::string picture = PictureOf(stream.bytes);
    RemoteScreen reference(80, 24, stream.utf8);
    reference.Feed(picture);
    for (const ScreenCase& c : screens) {
      SCOPED_TRACE(testing::Message() << stream.name << ", " << c.name);
      RemoteScreen caller(80, c.rows, stream.utf8);
      if (c.statusRow) {
        const std::string last = std::to_string(c.rows);
        caller.Feed("\x1b[1;" + std::to_string(c.rows - 1) + "r\x1b[" + last +
                    ";1HBBS status\x1b[1;1H");
      }
      caller.Feed(picture);
      std::string row1, row23;
      for (int col = 25; col < 25 + 8; ++col) row1 += caller.Char(col, 1);
      for (int col = 29; col < 29 + 25; ++col) row23 += caller.Char(col, 23);
      EXPECT_EQ("Test BBS", row1);
      EXPECT_EQ("Press <ENTER> To continue", row23);
      EXPECT_EQ(54, caller.CursorX());
      EXPECT_EQ(23, caller.CursorY());
      int differ = 0;
      for (int row = 1; row <= 23; ++row)
        for (int col = 1; col <= 80; ++col)
          differ += caller.Glyph(col, row) != reference.Glyph(col, row) ||
                    caller.Background(col, row) != reference.Background(col, row);
      EXPECT_EQ(0, differ);
    }
  }
}

// The door hands the caller's screen back cleared in the terminal's own
// colours, whether or not the terminal erases with the colour set: a clear
// with black set would leave a light terminal black under the BBS's text.
TEST(CallerTerminal, ScreenAfterTheDoorHasTheTerminalsOwnColours) {
  for (const CallerStream& stream : CallerStreams())
    for (bool colourErase : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << stream.name << ", erase with the colour set " << colourErase);
      EXPECT_EQ("\x1b[0m\x1b[2J\x1b[H\x1b[0m",
                stream.bytes.substr(stream.bytes.size() -
                                    std::min<std::size_t>(stream.bytes.size(), 15)));
      RemoteScreen caller(80, 25, stream.utf8);
      caller.SetBackgroundColourErase(colourErase);
      caller.Feed(stream.bytes);
      caller.Feed("BBS menu");
      int coloured = 0;
      for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
          coloured += !caller.DefaultBackground(col, row) || caller.Foreground(col, row) != 7 ||
                      (col > 8 || row > 1 ? caller.Char(col, row) != ' ' : false);
      EXPECT_EQ(0, coloured);
      EXPECT_EQ('B', caller.Char(1, 1));
    }
}
