// The caller and the sysop must see the same screen: the bytes sent to the
// caller, rendered by libvterm at 80x25, are compared with the local screen
// model cell by cell.
//
// Where the two differ by design, the texts keep away from it:
// - the local window is rows 1-24 and scrolls there; the caller's screen
//   scrolls at row 25. Output stays above row 23, so nothing scrolls.
// - ESC [2J clears all 25 rows of the caller's screen, the local window only
//   (row 25 is the status bar's): rows 1-24 are compared.
// - the local console wraps as soon as column 80 is written; a terminal
//   defers the wrap to the next character, so a line end right after column
//   80 gives an empty line locally only. Texts stop short of column 80.
// - the foreground of a blank cell shows nothing; only its background is
//   compared.
// - ESC [2J homes the cursor locally (as ANSI.SYS and BBS terminals do) but
//   not on a VT100-style terminal such as libvterm: DoorClearScreen sends
//   ESC [H after it, and a raw ESC [2J in a text here is followed by a
//   cursor position.
// - locally a TAB writes spaces; terminals only move. Raw texts avoid TAB.
// - libvterm does not know ESC [s / ESC [u; raw texts use ESC 7 / ESC 8.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "door/output/door_output.h"
#include "door/output/pipe_codes.h"
#include "door/session/door_session.h"
#include "platform/terminal/console.h"
#include "tests/fakes/ansi_caller.h"
#include "tests/fakes/remote_screen.h"

namespace {

// Feeds what was sent since the last call into the remote screen.
struct TwoScreens {
  AnsiCallerDoor fresh;
  RemoteScreen remote;
  std::size_t fed = 0;

  void Sync() {
    std::string all = fresh.line.All();
    remote.Feed(std::string_view(all).substr(fed));
    fed = all.size();
  }

  void ExpectSameCursor() {
    Sync();
    EXPECT_EQ(LocalScreen().ScreenX(), remote.CursorX());
    EXPECT_EQ(LocalScreen().ScreenY(), remote.CursorY());
  }

  void ExpectSameCells() {
    Sync();
    for (int row = 1; row <= 24; ++row)
      for (int col = 1; col <= 80; ++col) {
        const ScreenCell& local = LocalScreen().Cell(col, row);
        int localForeground = local.attr & 15, localBackground = (local.attr >> 4) & 7;
        bool same = static_cast<char>(local.ch) == remote.Char(col, row) &&
                    localBackground == remote.Background(col, row) &&
                    (local.ch == ' ' || localForeground == remote.Foreground(col, row));
        if (!same) {
          ADD_FAILURE() << "column " << col << ", row " << row << ": local '" << local.ch << "' "
                        << localForeground << " on " << localBackground << ", remote '"
                        << remote.Char(col, row) << "' " << remote.Foreground(col, row) << " on "
                        << remote.Background(col, row);
          return;
        }
      }
  }
};

void ClearBoth() {
  DoorClearScreen();
  DoorGotoXY(1, 1);
}

// A pipe-coded text of at most `room` bytes from printable ASCII, with colour
// codes of every kind, malformed codes and at most one |CR.
std::string RandomPipeText(std::mt19937& random, std::size_t room) {
  static const char* const kOddCodes[] = {"|xy", "|1x", "| 5", "|5 ", "|$F", "|-1",
                                          "|cr", "||1", "|00", "|24", "|99", "|+3"};
  std::string text;
  bool crUsed = false;
  std::uniform_int_distribution<int> kind(0, 9);
  for (;;) {
    std::string token;
    switch (kind(random)) {
      case 0:
      case 1: {
        int code = std::uniform_int_distribution<int>(1, 23)(random);
        token = "|" + std::string(code < 10 ? "0" : "") + std::to_string(code);
        break;
      }
      case 2:
        token = kOddCodes[std::uniform_int_distribution<int>(0, 11)(random)];
        break;
      case 3:
        if (!crUsed) {
          token = "|CR";
          crUsed = true;
        }
        break;
      default: {
        char c;
        do c = static_cast<char>(std::uniform_int_distribution<int>(32, 126)(random));
        while (c == '|');
        token = std::string(1, c);
        break;
      }
    }
    if (text.size() + token.size() > room) break;
    text += token;
    if (std::uniform_int_distribution<int>(0, 30)(random) == 0) break;
  }
  return text;
}

TEST(TwoChannels, RandomPipeTextsLookTheSame) {
  std::mt19937 random(20240611);
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    TwoScreens screens;
    for (int op = 0; op < 40; ++op) {
      if (CursorY() > 20) ClearBoth();
      // Every byte written is at most one column: stay left of column 80.
      std::size_t room = static_cast<std::size_t>(80 - CursorX());
      std::string text = RandomPipeText(random, room);
      SCOPED_TRACE(testing::Message() << "op " << op << ": " << text);
      switch (std::uniform_int_distribution<int>(0, 9)(random)) {
        case 0:
          DoorGotoXY(static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, 80)(random)),
                     static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, 20)(random)));
          break;
        case 1:
          SetColors(static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 15)(random)),
                    static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 7)(random)));
          break;
        case 2:
          DoorClearEol();
          break;
        case 3:
          PipeWriteLine(PString(text));
          break;
        case 4:
          if (std::uniform_int_distribution<int>(0, 3)(random) == 0)
            ClearBoth();
          else
            DoorNewLine();
          break;
        default:
          PipeWrite(PString(text));
          break;
      }
      screens.ExpectSameCursor();
    }
    screens.ExpectSameCells();
    if (testing::Test::HasFailure()) return;
  }
}

TEST(TwoChannels, RawAnsiLooksTheSame) {
  // Raw sequences in the door's texts go to the caller unchanged and through
  // the interpreter locally; colour sequences keep to 0, 1, 30-37, 40-47.
  const char* const kTexts[] = {
      "\x1b[H\x1b[0;1;33;44m Title \x1b[0m",
      "\x1b[3;5H\x1b[32mgreen\x1b[1mbright\x1b[0;31;47mred on grey\x1b[K",
      "\x1b[5;1H\x1b[1;36mcyan\x1b[2C\x1b[0;35mmag\x1b"
      "7\x1b[7;7H\x1b[32mx\x1b"
      "8Y",
      "\x1b[10;60H\x1b[0;1;30;41mdark grey\x1b[A\x1b[3Dup\x1b[2Bdown",
      "\x1b[12;1Hab\x1b[1Dc\x1b[0m\x1b[6;1f\x1b[44m\x1b[K\x1b[0m",
      "\x1b[14;20H\x1b[37;40mplain\x1b[1;37mwhite\x1b[31mred\x1b[0;46mbg",
  };
  TwoScreens screens;
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    DoorWriteLine(text);
    screens.ExpectSameCursor();
  }
  screens.ExpectSameCells();
}

}  // namespace

TEST(TwoChannels, ClearScreenHomesBothCursors) {
  TwoScreens screens;
  DoorGotoXY(30, 12);
  DoorWrite("before the clear");
  DoorClearScreen();
  screens.ExpectSameCursor();
  DoorWrite("after");
  screens.ExpectSameCells();
  screens.ExpectSameCursor();
}
