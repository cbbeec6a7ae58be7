// DoorReadKey and the chat with real kernel objects as the caller's line: a
// socketpair and a pseudo-terminal handed over as /H<n>, with the fake clock
// for the watchdogs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "door/input/door_read_key.h"
#include "door/input/fossil.h"
#include "door/output/door_output.h"
#include "door/session/door_session.h"
#include "platform/line/line_linux.h"
#include "platform/line/telnet.h"
#include "platform/process/command_line.h"
#include "platform/terminal/console.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/fd_helpers.h"

namespace {

// Hands the door its own copy of `fd` as /H<copy>, as a BBS does, and opens
// the line through the real opener. The test keeps `fd` as the BBS's copy.
class RealLineDoor {
 public:
  RealLineDoor(FreshDoor& fresh, int fd) : fresh_(fresh) {
    copy_ = dup(fd);
    handleArg_ = "/H" + std::to_string(copy_);
    fresh_.Args({handleArg_.c_str()});
    Platform().openLine = OpenCallerLine;
    door.localMode = false;
    door.idleLimitMinutes = 5;
    SetWindow(1, 1, 80, 24);
    opened_ = FossilInit();
  }
  ~RealLineDoor() { FossilDeinit(); }
  bool opened() const { return opened_; }
  int copy() const { return copy_; }

 private:
  FreshDoor& fresh_;
  std::string handleArg_;
  int copy_ = -1;
  bool opened_ = false;
};

std::uint8_t WaitKey() {
  std::uint8_t key = 0xEE;
  DoorReadKey(key);
  return key;
}

}  // namespace

TEST(CallerOnSocket, KeyFromTheCallerAfterThePromptWentOut) {
  FreshDoor fresh;
  SocketPair pair;
  RealLineDoor line(fresh, pair.door);
  ASSERT_TRUE(line.opened());
  DoorWrite("Press a key");
  std::string promptAtWait;
  fresh.clock.onWait = [&] {
    if (promptAtWait.empty()) {
      promptAtWait = ReadBytes(pair.caller, kTelnetCharacterMode.size() + 11);
      WriteAll(pair.caller, "k");
    }
  };
  EXPECT_EQ('k', WaitKey());
  EXPECT_TRUE(door.lastKeyRemote);
  // Telnet is on for a socket: character mode is asked for first.
  EXPECT_EQ(std::string(kTelnetCharacterMode) + "Press a key", promptAtWait);
}

TEST(CallerOnSocket, HangUpWhileWaitingEndsTheProgram) {
  FreshDoor fresh;
  SocketPair pair;
  RealLineDoor line(fresh, pair.door);
  ASSERT_TRUE(line.opened());
  fresh.clock.onWait = [&] {
    if (pair.caller >= 0) {
      close(pair.caller);
      pair.caller = -1;
    }
  };
  EXPECT_EQ(0, ExitCodeOf([] { WaitKey(); }));
  EXPECT_TRUE(door.carrierLost);
  EXPECT_EQ("User Hung up!  Returning to BBS!", LocalScreen().RowText(2).substr(0, 32));
}

TEST(CallerOnSocket, AltHEndsTheCallForTheCaller) {
  FreshDoor fresh;
  SocketPair pair;
  RealLineDoor line(fresh, pair.door);
  ASSERT_TRUE(line.opened());
  fresh.keyboard.Type({0, 35});
  EXPECT_EQ(0, ExitCodeOf([] { WaitKey(); }));
  EXPECT_EQ(std::vector<int>{1000}, fresh.clock.sleeps);
  char c;
  ASSERT_TRUE(WaitReadable(pair.caller));
  EXPECT_EQ(0, read(pair.caller, &c, 1));  // the caller sees the end of the call
}

TEST(CallerOnSocket, AltCOpensAndEndsTheChat) {
  FreshDoor fresh;
  SocketPair pair;
  RealLineDoor line(fresh, pair.door);
  ASSERT_TRUE(line.opened());
  fresh.keyboard.Type({0, 46});
  int step = 0;
  fresh.clock.onWait = [&] {
    if (step == 0 && door.inChat) {
      WriteAll(pair.caller, "hi");
      ++step;
    } else if (step == 1 && !door.scanCodePending && fresh.keyboard.keys_.empty() &&
               LocalScreen().RowText(3).substr(0, 2) == "hi") {
      fresh.keyboard.Type({0, 46});  // the sysop's second Alt-C
      ++step;
    } else if (step == 2 && !door.inChat) {
      WriteAll(pair.caller, "x");
      ++step;
    }
  };
  EXPECT_EQ('x', WaitKey());
  EXPECT_EQ(3, step);
  std::string got;
  EXPECT_TRUE(ReadUntil(pair.caller, "Chat with ya later..\r\n", got));
  EXPECT_EQ(std::string(kTelnetCharacterMode) +
                "\r\n[You are now in CHAT, ALT-C quits]\r\nhi\r\nChat with ya later..\r\n",
            got);
}

TEST(CallerOnPseudoTerminal, KeyAndOutputUnchangedAndSettingsPutBack) {
  FreshDoor fresh;
  PtyPair pty;
  termios before;
  ASSERT_EQ(0, tcgetattr(pty.slave, &before));
  {
    RealLineDoor line(fresh, pty.slave);
    ASSERT_TRUE(line.opened());
    DoorWrite("line\r\n");
    bool sent = false;
    fresh.clock.onWait = [&] {
      if (!sent) {
        EXPECT_EQ("line\r\n", ReadBytes(pty.master, 6));
        WriteAll(pty.master, "\x03");  // Ctrl-C is a key, not a signal
        WaitReadable(pty.slave);
        sent = true;
      }
    };
    EXPECT_EQ(3, WaitKey());
    EXPECT_TRUE(door.lastKeyRemote);
  }
  termios after;
  ASSERT_EQ(0, tcgetattr(pty.slave, &after));
  EXPECT_TRUE(SameSettings(before, after));
}

TEST(CallerOnPseudoTerminal, HangUpWhileWaitingEndsTheProgram) {
  FreshDoor fresh;
  PtyPair pty;
  RealLineDoor line(fresh, pty.slave);
  ASSERT_TRUE(line.opened());
  fresh.clock.onWait = [&] {
    if (pty.master >= 0) {
      close(pty.master);
      pty.master = -1;
    }
  };
  EXPECT_EQ(0, ExitCodeOf([] { WaitKey(); }));
  EXPECT_TRUE(door.carrierLost);
}
