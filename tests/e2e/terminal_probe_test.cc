// /UA end to end with the built door: the caller's terminal is asked for its
// character set, and a test terminal (libvterm) answers as a UTF-8 terminal,
// as a code page 437 one, or not at all, on every kind of line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/terminal/cp437.h"
#include "tests/fakes/door_call.h"
#include "tests/fakes/door_process.h"
#include "tests/fakes/fd_helpers.h"
#include "tests/fakes/remote_screen.h"

namespace {

// CR, U+00E9 in UTF-8, the cursor position request, the erase.
const std::string kProbe = "\r\xC3\xA9\x1b[6n\r\x1b[K";

enum class Answer { kUtf8, kCp437, kNone };

// The caller's terminal up to the prompt: renders what comes and, unless
// silent, sends back what the terminal answers, with `typed` in front of
// its first answer. Returns the bytes received.
std::string PlayToPrompt(int fd, RemoteScreen& terminal, Answer answer,
                         const std::string& typed = "") {
  std::string stream;
  bool first = true;
  char buf[4096];
  while (stream.find(DoorCall::kPromptEnd) == std::string::npos) {
    if (!WaitReadable(fd, 10000)) break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    stream.append(buf, static_cast<std::size_t>(n));
    terminal.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    std::string answers = terminal.TakeAnswers();
    if (answer == Answer::kNone || answers.empty()) continue;
    WriteAll(fd, (first ? typed : "") + answers);
    first = false;
  }
  return stream;
}

// A row of the screen as code page 437 bytes: ASCII as itself, a UTF-8
// terminal's glyphs by the table. A terminal that does not read UTF-8
// (libvterm without it) shows a high byte as the ASCII of its low seven
// bits; `sevenBit` cuts the bytes to the same.
std::string Cp437Cells(const RemoteScreen& terminal, int row, bool sevenBit) {
  std::string cells;
  for (int col = 1; col <= 80; ++col) {
    char32_t glyph = terminal.Glyph(col, row);
    int byte = glyph < 0x80 ? static_cast<int>(glyph) : Cp437UpperByteOf(glyph);
    if (byte < 0) byte = 1;  // never on the screen
    cells += static_cast<char>(sevenBit ? byte & 0x7F : byte);
  }
  return cells;
}

// True while the door has not ended: nothing comes for a moment and the
// process is still there.
bool StillWaiting(const DoorProcess& run, int caller) {
  if (WaitReadable(caller, 300)) return false;
  int status = 0;
  return waitpid(run.pid(), &status, WNOHANG) == 0;
}

struct LineKind {
  const char* name;
  bool pty;
  std::vector<std::string> args;
};

const std::vector<LineKind>& LineKinds() {
  static const std::vector<LineKind> kinds = {
      {"socket with telnet", false, {"/H3", "/UA"}},
      {"socket without telnet", false, {"/H3", "/T0", "/UA"}},
      {"pseudo-terminal", true, {"/H0", "/UA"}},
  };
  return kinds;
}

// A call on a new line of `kind`: the door started on its BBS end.
struct CallOn {
  explicit CallOn(const LineKind& kind)
      : door(kind.pty ? pty.slave : socket.door),
        caller(kind.pty ? pty.master : socket.caller),
        call(door, caller,
             kind.pty ? DoorProcess::LineAs::kStandardIo : DoorProcess::LineAs::kDescriptor3,
             kind.args) {}
  PtyPair pty;
  SocketPair socket;
  int door;
  int caller;
  DoorCall call;
};

// One call on a new line of `kind`, played to the prompt by a terminal that
// answers as `answer` says; Enter then ends it. The screen at the prompt is
// left in `terminal`.
std::string CallToPrompt(const LineKind& kind, Answer answer, RemoteScreen& terminal) {
  CallOn on(kind);
  std::string stream = PlayToPrompt(on.caller, terminal, answer);
  EXPECT_NE(std::string::npos, stream.find(DoorCall::kPromptEnd));
  WriteAll(on.caller, "\r");
  EXPECT_EQ(0, on.call.door.WaitForExit(5000));
  return stream;
}

}  // namespace

TEST(AskedTerminal, EveryAnswerGivesTheSamePicture) {
  std::string reviewed = ReviewedStream();
  std::string toPrompt =
      reviewed.substr(0, reviewed.find(DoorCall::kPromptEnd) + DoorCall::kPromptEnd.size());
  for (const LineKind& kind : LineKinds()) {
    RemoteScreen utf8Screen(80, 25, true), cp437Screen(80, 25), silentScreen(80, 25);
    std::string utf8Stream, cp437Stream, silentStream;
    {
      SCOPED_TRACE(testing::Message() << kind.name << ", UTF-8 terminal");
      utf8Stream = CallToPrompt(kind, Answer::kUtf8, utf8Screen);
      EXPECT_EQ(kProbe, utf8Stream.substr(0, kProbe.size()));
    }
    {
      // Code page 437 as today, the probe in front.
      SCOPED_TRACE(testing::Message() << kind.name << ", code page 437 terminal");
      cp437Stream = CallToPrompt(kind, Answer::kCp437, cp437Screen);
      EXPECT_EQ(kProbe + toPrompt, cp437Stream);
    }
    {
      SCOPED_TRACE(testing::Message() << kind.name << ", silent terminal");
      silentStream = CallToPrompt(kind, Answer::kNone, silentScreen);
      EXPECT_EQ(kProbe + toPrompt, silentStream);
    }
    for (int row = 1; row <= 24; ++row) {
      SCOPED_TRACE(testing::Message() << kind.name << ", row " << row);
      std::string cells = Cp437Cells(cp437Screen, row, true);
      EXPECT_EQ(cells, Cp437Cells(utf8Screen, row, true));
      EXPECT_EQ(cells, Cp437Cells(silentScreen, row, true));
      for (int col = 1; col <= 80; ++col) {
        EXPECT_EQ(cp437Screen.Background(col, row), utf8Screen.Background(col, row));
        EXPECT_EQ(cp437Screen.Background(col, row), silentScreen.Background(col, row));
        if (cells[col - 1] == ' ') continue;
        EXPECT_EQ(cp437Screen.Foreground(col, row), utf8Screen.Foreground(col, row));
        EXPECT_EQ(cp437Screen.Foreground(col, row), silentScreen.Foreground(col, row));
      }
    }
    EXPECT_EQ(static_cast<char>(0xDC), Cp437Cells(utf8Screen, 1, false)[0]);
  }
}

TEST(AskedTerminal, Utf8PictureCarriesItsOwnBackground) {
  // A terminal whose own background is white shows none of it: every cell of
  // the picture has its background set, with /U and with a UTF-8 answer.
  for (bool ask : {false, true}) {
    SCOPED_TRACE(ask ? "/UA" : "/U");
    SocketPair line;
    DoorCall call(line.door, line.caller, DoorProcess::LineAs::kDescriptor3,
                  {"/H3", ask ? "/UA" : "/U"});
    RemoteScreen terminal(80, 25, true);
    std::string stream = PlayToPrompt(line.caller, terminal, Answer::kUtf8);
    int defaults = 0;
    for (int row = 1; row <= 23; ++row)
      for (int col = 1; col <= 80; ++col) defaults += terminal.DefaultBackground(col, row);
    EXPECT_EQ(0, defaults);
    WriteAll(line.caller, "\r");
    EXPECT_EQ(0, call.door.WaitForExit(5000));
    // The hand-back is a plain reset.
    std::string rest = ReadRest(line.caller);
    EXPECT_EQ("\x1b[0m", rest.substr(rest.size() < 4 ? 0 : rest.size() - 4));
  }
}

TEST(AskedTerminal, LateAnswerAtTheKeyWaitIsNoKey) {
  for (const LineKind& kind : LineKinds()) {
    SCOPED_TRACE(kind.name);
    CallOn on(kind);
    int caller = on.caller;
    RemoteScreen terminal(80, 25, true);
    ASSERT_NE(std::string::npos,
              PlayToPrompt(caller, terminal, Answer::kNone).find(DoorCall::kPromptEnd));
    WriteAll(caller, "\x1b[24;3R");  // the answer, after the door gave up on it
    EXPECT_TRUE(StillWaiting(on.call.door, caller));
    WriteAll(caller, "\x1b[2");  // and one split across two sends
    WriteAll(caller, "4;3R");
    EXPECT_TRUE(StillWaiting(on.call.door, caller));
    WriteAll(caller, "\r");
    EXPECT_EQ(0, on.call.door.WaitForExit(5000));
  }
}

TEST(AskedTerminal, TypingBeforeTheAnswerStaysAKey) {
  SocketPair line;
  DoorCall call(line.door, line.caller, DoorProcess::LineAs::kDescriptor3, {"/H3", "/UA"});
  RemoteScreen terminal(80, 25, true);
  std::string stream = PlayToPrompt(line.caller, terminal, Answer::kUtf8, "\r");
  // The Enter typed before the answer is the key at the prompt: the door
  // draws its picture and ends without another key.
  EXPECT_NE(std::string::npos, stream.find(DoorCall::kPromptEnd));
  EXPECT_EQ(0, call.door.WaitForExit(5000));
}

// A report already on the line when the door starts (an earlier program's, or
// typed ahead) is no answer: a UTF-8 terminal that answers the probe gets the
// UTF-8 picture, byte for byte that of a call without the old report.
TEST(AskedTerminal, AReportAlreadyOnTheLineIsNoAnswer) {
  for (const LineKind& kind : LineKinds()) {
    SCOPED_TRACE(kind.name);
    RemoteScreen cleanScreen(80, 25, true), staleScreen(80, 25, true);
    std::string clean = CallToPrompt(kind, Answer::kUtf8, cleanScreen);
    PtyPair pty;
    SocketPair socket;
    int door = kind.pty ? pty.slave : socket.door;
    int caller = kind.pty ? pty.master : socket.caller;
    WriteAll(caller, "\x1b[5;3R");  // column 3: code page 437, were it the answer
    DoorCall call(door, caller,
                  kind.pty ? DoorProcess::LineAs::kStandardIo : DoorProcess::LineAs::kDescriptor3,
                  kind.args);
    // A pseudo-terminal echoes the report before the door takes it raw.
    std::string echo = kind.pty ? "^[[5;3R" : "";
    EXPECT_EQ(echo + clean, PlayToPrompt(caller, staleScreen, Answer::kUtf8));
    WriteAll(caller, "\r");
    EXPECT_EQ(0, call.door.WaitForExit(5000));
  }
}
