// /UA end to end with the built door: the caller's terminal is asked for its
// character set, and a test terminal (libvterm) answers as a UTF-8 terminal,
// as a code page 437 one, or not at all, on every kind of line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/cp437.h"
#include "tests/fakes/door_call.h"
#include "tests/fakes/door_process.h"
#include "tests/fakes/fd_helpers.h"
#include "tests/fakes/guarded_environment.h"
#include "tests/fakes/remote_screen.h"

namespace {

// CR, U+00F1 in UTF-8, the cursor position request, the erase.
const std::string& kProbe = kProbeRequest;
// IAC WILL ECHO, IAC WILL SGA: character mode asked of a telnet client.
const std::string& kCharacterMode = kCharacterModeRequests;
// xterm.js's black, apart from its own background.
constexpr std::uint32_t kPaletteBlack = 0x2E3436;
constexpr std::uint32_t kOwnBackground = 0x000000;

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
    // A telnet client takes its commands (IAC WILL x) off the screen.
    std::string shown(buf, static_cast<std::size_t>(n));
    for (std::size_t at; (at = shown.find('\xff')) != std::string::npos;) shown.erase(at, 3);
    terminal.Feed(shown);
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
  std::string first;  // what the line sends before the probe
};

const std::vector<LineKind>& LineKinds() {
  static const std::vector<LineKind> kinds = {
      {"socket with telnet", false, {"/H3", "/UA"}, kCharacterMode},
      {"socket without telnet", false, {"/H3", "/T0", "/UA"}, ""},
      {"pseudo-terminal", true, {"/H0", "/UA"}, ""},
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
// left in `terminal`. A door that is answered has its clock held, so that
// the answer is in time on any machine; a silent terminal's door waits out
// its second.
std::string CallToPrompt(const LineKind& kind, Answer answer, RemoteScreen& terminal) {
  std::optional<HeldDoorClock> held;
  if (answer != Answer::kNone) held.emplace();
  CallOn on(kind);
  std::string stream = PlayToPrompt(on.caller, terminal, answer);
  EXPECT_NE(std::string::npos, stream.find(DoorCall::kPromptEnd));
  WriteAll(on.caller, "\r");
  EXPECT_EQ(0, on.call.door.WaitForExit());
  return stream;
}

}  // namespace

TEST(AskedTerminal, EveryAnswerGivesTheSamePicture) {
  std::string reviewed = ReviewedStreamWithoutTelnet();
  std::string toPrompt =
      reviewed.substr(0, reviewed.find(DoorCall::kPromptEnd) + DoorCall::kPromptEnd.size());
  for (const LineKind& kind : LineKinds()) {
    RemoteScreen utf8Screen(80, 25, true), cp437Screen(80, 25), silentScreen(80, 25);
    std::string utf8Stream, cp437Stream, silentStream;
    {
      SCOPED_TRACE(testing::Message() << kind.name << ", UTF-8 terminal");
      utf8Stream = CallToPrompt(kind, Answer::kUtf8, utf8Screen);
      EXPECT_EQ(kind.first + kProbe, utf8Stream.substr(0, kind.first.size() + kProbe.size()));
    }
    {
      // Code page 437 as today, the probe in front.
      SCOPED_TRACE(testing::Message() << kind.name << ", code page 437 terminal");
      cp437Stream = CallToPrompt(kind, Answer::kCp437, cp437Screen);
      EXPECT_EQ(kind.first + kProbe + toPrompt, cp437Stream);
    }
    {
      SCOPED_TRACE(testing::Message() << kind.name << ", silent terminal");
      silentStream = CallToPrompt(kind, Answer::kNone, silentScreen);
      EXPECT_EQ(kind.first + kProbe + toPrompt, silentStream);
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

TEST(AskedTerminal, PictureCarriesItsOwnBackground) {
  // A terminal whose own background is not its black shows none of it:
  // every cell of rows 1-24 has a colour set, in code page 437 and in UTF-8,
  // and in UTF-8 also where erasing gives the terminal's own background.
  struct BackgroundCase {
    const char* name;
    std::vector<std::string> args;
    bool utf8;
    bool colourErase;
  };
  const BackgroundCase cases[] = {
      {"code page 437", {"/H3"}, false, true},
      {"/U", {"/H3", "/U"}, true, true},
      {"/UA", {"/H3", "/UA"}, true, true},
      {"/U, erase in the terminal's background", {"/H3", "/U"}, true, false},
      {"/UA, erase in the terminal's background", {"/H3", "/T0", "/UA"}, true, false},
  };
  for (const BackgroundCase& c : cases) {
    SCOPED_TRACE(c.name);
    HeldDoorClock held;  // the /UA answer is in time
    SocketPair line;
    DoorCall call(line.door, line.caller, DoorProcess::LineAs::kDescriptor3, c.args);
    RemoteScreen terminal(80, 25, c.utf8);
    terminal.SetPaletteBlack(kPaletteBlack);
    terminal.SetBackgroundColourErase(c.colourErase);
    std::string stream = PlayToPrompt(line.caller, terminal, Answer::kUtf8);
    std::string own;  // the cells in the terminal's own background
    for (int row = 1; row <= 24; ++row)
      for (int col = 1; col <= 80; ++col)
        if (terminal.BackgroundRgb(col, row) == kOwnBackground)
          own += " " + std::to_string(col) + "," + std::to_string(row);
    EXPECT_EQ("", own);
    if (c.utf8) {
      // The cursor waits behind the prompt.
      EXPECT_EQ(54, terminal.CursorX());
      EXPECT_EQ(23, terminal.CursorY());
    }
    WriteAll(line.caller, "\r");
    EXPECT_EQ(0, call.door.WaitForExit());
    // The hand-back is a plain reset.
    std::string rest = ReadRest(line.caller);
    EXPECT_EQ("\x1b[0m", rest.substr(rest.size() < 4 ? 0 : rest.size() - 4));
  }
}

// Terminals set for East Asian users draw the characters of "ambiguous"
// width two cells wide, and answer the probe by that. The ambiguous ones of
// U+00A1-U+00FF, from the Unicode Character Database's EastAsianWidth.txt.
bool AmbiguousWidth(char32_t c) {
  static const std::u32string kAmbiguous =
      U"\u00A1\u00A4\u00A7\u00A8\u00AA\u00AD\u00AE\u00B0\u00B1\u00B2\u00B3\u00B4\u00B6"
      U"\u00B7\u00B8\u00B9\u00BA\u00BC\u00BD\u00BE\u00BF\u00C6\u00D0\u00D7\u00D8\u00DE"
      U"\u00DF\u00E0\u00E1\u00E6\u00E8\u00E9\u00EA\u00EC\u00ED\u00F0\u00F2\u00F3\u00F7"
      U"\u00F8\u00F9\u00FA\u00FC\u00FE";
  return kAmbiguous.find(c) != std::u32string::npos;
}

TEST(AskedTerminal, TerminalWithWideAmbiguousCharactersIsUtf8) {
  HeldDoorClock held;  // the answer is in time
  SocketPair line;
  DoorCall call(line.door, line.caller, DoorProcess::LineAs::kDescriptor3, {"/H3", "/T0", "/UA"});
  // The probe up to its request: CR, one two-byte character, ESC [6n.
  std::string probe;
  ASSERT_TRUE(ReadUntil(line.caller, "\x1b[6n", probe));
  ASSERT_EQ("\r", probe.substr(0, 1));
  ASSERT_EQ(3u, probe.find("\x1b[6n"));
  char32_t c = ((probe[1] & 0x1F) << 6) | (probe[2] & 0x3F);
  int column = AmbiguousWidth(c) ? 3 : 2;
  WriteAll(line.caller, "\x1b[1;" + std::to_string(column) + "R");
  std::string stream;
  ASSERT_TRUE(ReadUntil(line.caller, DoorCall::kPromptEnd, stream));
  EXPECT_NE(std::string::npos, stream.find("\xE2\x96\x84"));  // the top edge's block in UTF-8
  WriteAll(line.caller, "\r");
  EXPECT_EQ(0, call.door.WaitForExit());
}

// A telnet client in line mode (Debian telnet started on its own) passes
// what its terminal sends only with Enter, until the server asks for
// character mode: then it answers DO ECHO and DO SGA and passes it at once.
TEST(AskedTerminal, TelnetClientInLineModeAnswersInTime) {
  // With the door's clock held, the answer comes only if the client is in
  // character mode in time: a door that asked for it after the probe, or not
  // at all, never gets one.
  HeldDoorClock heldClock;
  SocketPair line;
  DoorCall call(line.door, line.caller, DoorProcess::LineAs::kDescriptor3, {"/H3", "/UA"});
  RemoteScreen terminal(80, 25, true);
  std::string stream, held;
  bool characterMode = false;
  char buf[4096];
  while (stream.find(DoorCall::kPromptEnd) == std::string::npos) {
    if (!WaitReadable(line.caller, 10000)) break;
    ssize_t n = read(line.caller, buf, sizeof buf);
    if (n <= 0) break;
    std::string got(buf, static_cast<std::size_t>(n));
    stream += got;
    if (!characterMode && stream.find(kCharacterMode) != std::string::npos) {
      characterMode = true;
      WriteAll(line.caller, "\xff\xfd\x01\xff\xfd\x03");  // IAC DO ECHO, IAC DO SGA
    }
    // A telnet client takes its commands (IAC WILL x) off the screen.
    for (std::size_t at; (at = got.find('\xff')) != std::string::npos;) got.erase(at, 3);
    terminal.Feed(got);
    held += terminal.TakeAnswers();
    if (characterMode && !held.empty()) {
      WriteAll(line.caller, held);
      held.clear();
    }
  }
  // The requests come first, once.
  EXPECT_EQ(kCharacterMode + kProbe, stream.substr(0, kCharacterMode.size() + kProbe.size()));
  EXPECT_EQ(2, std::count(stream.begin(), stream.end(), '\xff'));
  EXPECT_EQ(static_cast<char32_t>(0x2584), terminal.Glyph(1, 1));  // the picture in UTF-8
  WriteAll(line.caller, "\r");
  EXPECT_EQ(0, call.door.WaitForExit());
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
    EXPECT_EQ(0, on.call.door.WaitForExit());
  }
}

TEST(AskedTerminal, TypingBeforeTheAnswerStaysAKey) {
  HeldDoorClock held;  // the answer is in time
  SocketPair line;
  DoorCall call(line.door, line.caller, DoorProcess::LineAs::kDescriptor3, {"/H3", "/UA"});
  RemoteScreen terminal(80, 25, true);
  std::string stream = PlayToPrompt(line.caller, terminal, Answer::kUtf8, "\r");
  // The Enter typed before the answer is the key at the prompt: the door
  // draws its picture and ends without another key.
  EXPECT_NE(std::string::npos, stream.find(DoorCall::kPromptEnd));
  EXPECT_EQ(0, call.door.WaitForExit());
}

// Keys that the door does not use stay on a socket for the BBS while /UA
// waits, as they do at the key wait: the BBS reads the same after the door
// with /UA as without it. The door ends on the first key; a caller who typed
// ahead is not asked, and keys typed on before the answer end the wait.
TEST(AskedTerminal, KeysTheDoorDoesNotUseStayForTheBbs) {
  struct KeysCase {
    const char* name;
    std::string ahead;       // on the line before the door starts
    std::string typed;       // once the door asks (/UA) or is at the prompt
    std::string typedPlain;  // the same without /UA, when it differs
    std::string left;        // what the BBS reads after the door
  };
  const KeysCase cases[] = {
      {"typed ahead", "abcREST", "", "", "bcREST"},
      {"typed while the door waits for the answer", "", "abcREST", "", "bcREST"},
      {"a key, the answer, more keys", "", "a\x1b[1;2RREST", "aREST", "REST"},
      {"the answer, then keys", "", "\x1b[1;2Rabc", "abc", "bc"},
  };
  for (const KeysCase& c : cases)
    for (bool ask : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (ask ? ", /UA" : ", without /UA"));
      SocketPair line;
      WriteAll(line.caller, c.ahead);
      std::vector<std::string> args = {"/H3"};
      if (ask) args.push_back("/UA");
      DoorCall call(line.door, line.caller, DoorProcess::LineAs::kDescriptor3, args);
      if (!c.typed.empty()) {
        std::string stream;
        ASSERT_TRUE(
            ReadUntil(line.caller, ask ? kProbe : std::string(DoorCall::kPromptEnd), stream));
        WriteAll(line.caller, ask || c.typedPlain.empty() ? c.typed : c.typedPlain);
      }
      EXPECT_EQ(0, call.door.WaitForExit(5000));
      EXPECT_EQ(c.left, ReadRest(line.door));
    }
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
    HeldDoorClock held;             // the answer is in time
    DoorCall call(door, caller,
                  kind.pty ? DoorProcess::LineAs::kStandardIo : DoorProcess::LineAs::kDescriptor3,
                  kind.args);
    // A pseudo-terminal echoes the report before the door takes it raw.
    std::string echo = kind.pty ? "^[[5;3R" : "";
    EXPECT_EQ(echo + clean, PlayToPrompt(caller, staleScreen, Answer::kUtf8));
    WriteAll(caller, "\r");
    EXPECT_EQ(0, call.door.WaitForExit());
  }
}
