#include "door/input/sysop_chat.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "door/input/door_read_key.h"
#include "door/input/fossil.h"
#include "door/session/door_session.h"
#include "platform/terminal/console.h"
#include "tests/fakes/fakes.h"

namespace {

// One step of typing: bytes from the caller or keys at the local keyboard.
struct Typed {
  bool remote;
  std::string bytes;
};
Typed Sysop(std::string bytes) {
  return {false, std::move(bytes)};
}
Typed Caller(std::string bytes) {
  return {true, std::move(bytes)};
}
const std::string kAltC("\x00\x2e", 2);
const std::string kF1("\x00\x3b", 2);

// Hands the steps over one at a time: the next step only once the door has
// taken everything of the last and waits again, so the two sides never type
// into the same pass.
class Typist {
 public:
  Typist(FreshDoor& fresh, std::initializer_list<Typed> steps) : fresh_(fresh), steps_(steps) {
    Next();
    fresh_.clock.onWait = [this] { Next(); };
  }

 private:
  void Next() {
    if (steps_.empty() || !fresh_.line.input.empty() || !fresh_.keyboard.keys_.empty()) return;
    Typed step = steps_.front();
    steps_.pop_front();
    if (step.remote) {
      fresh_.line.input += step.bytes;
    } else {
      fresh_.keyboard.Type(step.bytes);
    }
  }
  FreshDoor& fresh_;
  std::deque<Typed> steps_;
};

// A remote ANSI caller; the chat is opened by Alt-C inside a key wait, and
// the key after the chat ends that wait.
void ChatDoor(bool ansi = true, bool local = false) {
  door.idleLimitMinutes = 5;
  door.localMode = local;
  door.ansiEnabled = ansi;
  SetWindow(1, 1, 80, 24);
  if (!local) {
    ASSERT_TRUE(FossilInit());
  }
}

std::uint8_t WaitKey() {
  std::uint8_t key = 0xEE;
  DoorReadKey(key);
  return key;
}

const std::string kOpening =
    "\x1b[40m\r\n\x1b[0;34;40m[\x1b[1;34mYou are now in CHAT, ALT-C "
    "quits\x1b[0;34;40m]\r\n\x1b[1;34m";
const std::string kClosing = "\x1b[1;35mChat with ya later..\r\n\x1b[1;35m";
const std::string kPlainOpening = "\r\n[You are now in CHAT, ALT-C quits]\r\n";
const std::string kPlainClosing = "Chat with ya later..\r\n";

}  // namespace

TEST(SysopChat, SideColoursEchoAndClosing) {
  FreshDoor fresh;
  ChatDoor();
  Typist typist(fresh,
                {Sysop(kAltC), Sysop("hi"), Caller("yo"), Sysop("!"), Caller("\x1b"), Caller("z")});
  EXPECT_EQ('z', WaitKey());
  EXPECT_EQ(kOpening + "hi\x1b[1;31myo\x1b[1;34m!\r\n" + kClosing, fresh.line.All());
  EXPECT_FALSE(door.inChat);
  EXPECT_FALSE(door.chatEndRequested);
  // Rows: the empty line, the opening, the chat, the closing.
  EXPECT_EQ("[You are now in CHAT, ALT-C quits]", LocalScreen().RowText(2).substr(0, 34));
  EXPECT_EQ("hiyo!", LocalScreen().RowText(3).substr(0, 5));
  EXPECT_EQ(9, LocalScreen().Cell(1, 3).attr);
  EXPECT_EQ(12, LocalScreen().Cell(3, 3).attr);
  EXPECT_EQ(9, LocalScreen().Cell(5, 3).attr);
  EXPECT_EQ("Chat with ya later..", LocalScreen().RowText(4).substr(0, 20));
  EXPECT_EQ(13, door.curForeground);
}

TEST(SysopChat, Utf8CallerGetsItsCharactersBack) {
  FreshDoor fresh;
  door.callerUtf8 = true;
  ChatDoor();
  // e acute from the caller, a euro sign (no code page 437 glyph), e acute
  // (0x82) from the sysop's keyboard.
  Typist typist(fresh, {Sysop(kAltC), Caller("\xc3\xa9"), Caller("\xe2\x82\xac"), Sysop("\x82"),
                        Caller("\x1b"), Caller("z")});
  EXPECT_EQ('z', WaitKey());
  // Its bright colours come as such too (ESC[1;94m).
  const std::string utf8Opening =
      "\x1b[40m\r\n\x1b[0;34;40m[\x1b[1;94mYou are now in CHAT, ALT-C quits\x1b[0;34;40m]\r\n"
      "\x1b[1;94m";
  EXPECT_EQ(utf8Opening + "\x1b[1;91m\xc3\xa9?\x1b[1;94m\xc3\xa9\r\n" +
                "\x1b[1;95mChat with ya later..\r\n\x1b[1;95m",
            fresh.line.All());
  EXPECT_EQ("\x82?\x82", LocalScreen().RowText(3).substr(0, 3));
}

TEST(SysopChat, SecondAltCEndsWithoutEcho) {
  FreshDoor fresh;
  ChatDoor();
  Typist typist(fresh, {Sysop(kAltC), Sysop("a"), Sysop(kAltC), Caller("z")});
  EXPECT_EQ('z', WaitKey());
  EXPECT_EQ(kOpening + "a\r\n" + kClosing, fresh.line.All());
  EXPECT_FALSE(door.chatEndRequested);
}

TEST(SysopChat, EndAfterASpaceKeepsTheClosingOnTheSameLine) {
  FreshDoor fresh;
  ChatDoor();
  Typist typist(fresh, {Sysop(kAltC), Sysop("a "), Sysop("\x1b"), Caller("z")});
  EXPECT_EQ('z', WaitKey());
  EXPECT_EQ(kOpening + "a " + kClosing, fresh.line.All());
}

TEST(SysopChat, BackspaceAndEnter) {
  FreshDoor fresh;
  ChatDoor(false);
  // Backspace with nothing typed still erases on both screens.
  Typist typist(
      fresh, {Sysop(kAltC), Sysop("\b"), Sysop("ab\b"), Sysop("\r"), Sysop("\x1b"), Caller("z")});
  EXPECT_EQ('z', WaitKey());
  // Enter left no partial word, so the closing needs no line end of its own.
  EXPECT_EQ(kPlainOpening + "\b \bab\b \b\r\n" + kPlainClosing, fresh.line.All());
  EXPECT_EQ("a ", LocalScreen().RowText(3).substr(0, 2));
  EXPECT_EQ("Chat with ya later..", LocalScreen().RowText(4).substr(0, 20));
}

TEST(SysopChat, WrapMovesThePartialWordToTheNextLine) {
  // A space in column 72 puts the next word at 73; six letters reach 79.
  FreshDoor fresh;
  ChatDoor(false);
  Typist typist(fresh, {Sysop(kAltC), Sysop(std::string(71, 'a') + " abcdef"), Caller("g"),
                        Sysop("\x1b"), Caller("z")});
  EXPECT_EQ('z', WaitKey());
  std::string erase;
  for (int i = 0; i < 6; ++i) erase += "\b \b";
  EXPECT_EQ(
      kPlainOpening + std::string(71, 'a') + " abcdef" + erase + "\r\nabcdefg\r\n" + kPlainClosing,
      fresh.line.All());
  EXPECT_EQ(std::string(71, 'a') + std::string(9, ' '), LocalScreen().RowText(3));
  EXPECT_EQ("abcdefg ", LocalScreen().RowText(4).substr(0, 8));
}

TEST(SysopChat, WordOfMoreThanTwentyIsNotMoved) {
  struct Case {
    const char* name;
    std::string text;      // typed from column 1; runs past column 80
    std::size_t firstRow;  // characters left on the first row
  };
  const Case kCases[] = {
      // A space at column 50; the word from 51 has 29 letters at column 79.
      {"after a space", std::string(49, 'a') + " " + std::string(31, 'b'), 80},
      {"without a space", std::string(82, 'w'), 80},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    ChatDoor(false);
    Typist typist(fresh, {Sysop(kAltC), Sysop(c.text), Sysop("\x1b"), Caller("z")});
    EXPECT_EQ('z', WaitKey());
    EXPECT_EQ(kPlainOpening + c.text + "\r\n" + kPlainClosing, fresh.line.All());
    // Both screens wrap the line themselves.
    EXPECT_EQ(c.text.substr(0, c.firstRow), LocalScreen().RowText(3));
    EXPECT_EQ(c.text.back(), LocalScreen().Cell(static_cast<int>(c.text.size() - 80), 4).ch);
  }
}

TEST(SysopChat, OtherExtendedKeysAreEchoedAsTwoCharacters) {
  FreshDoor fresh;
  ChatDoor(false);
  Typist typist(fresh, {Sysop(kAltC), Sysop(kF1), Sysop("\x1b"), Caller("z")});
  EXPECT_EQ('z', WaitKey());
  EXPECT_EQ(kPlainOpening + std::string("\x00;", 2) + "\r\n" + kPlainClosing, fresh.line.All());
}

TEST(SysopChat, LocalModeShowsEveryKeyInTheSysopColour) {
  FreshDoor fresh;
  ChatDoor(true, true);
  Typist typist(fresh, {Sysop(kAltC), Sysop("ok"), Sysop("\x1b"), Sysop("z")});
  EXPECT_EQ('z', WaitKey());
  EXPECT_EQ("", fresh.line.All());
  EXPECT_EQ("ok", LocalScreen().RowText(3).substr(0, 2));
  EXPECT_EQ(9, LocalScreen().Cell(1, 3).attr);
  EXPECT_EQ(9, LocalScreen().Cell(2, 3).attr);
}

TEST(SysopChat, CallerHangingUpInTheChatEndsTheProgram) {
  FreshDoor fresh;
  ChatDoor();
  fresh.keyboard.Type(kAltC);
  fresh.clock.onWait = [&] {
    if (door.inChat) fresh.line.carrier = false;
  };
  EXPECT_EQ(0, ExitCodeOf([] { WaitKey(); }));
  EXPECT_TRUE(door.carrierLost);
}
