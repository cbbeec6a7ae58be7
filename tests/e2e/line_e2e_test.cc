// The program with its caller on real kernel objects, started the way a BBS
// starts it: a DOOR.SYS caller on a socket handed over as /H3, and on a
// pseudo-terminal as standard input and output with /H0. The caller hangs
// up, or presses a key; afterwards the BBS's own end must still carry the
// call, unchanged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/fakes/door_call.h"
#include "tests/fakes/door_process.h"
#include "tests/fakes/fd_helpers.h"

namespace {

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

TEST(LineEndToEnd, SocketCallerHangsUpWhileTheDoorWaits) {
  SocketPair pair;
  DoorCall call(pair.door, pair.caller, DoorProcess::LineAs::kDescriptor3, {"/H3"});
  ASSERT_TRUE(call.ReadToPrompt());
  close(pair.caller);
  pair.caller = -1;
  EXPECT_EQ(0, call.door.WaitForExit());
}

TEST(LineEndToEnd, SocketCallerKeyEndsAndTheBbsKeepsTheCall) {
  SocketPair pair;
  int flagsBefore = fcntl(pair.door, F_GETFL);
  DoorCall call(pair.door, pair.caller, DoorProcess::LineAs::kDescriptor3, {"/H3"});
  ASSERT_TRUE(call.ReadToPrompt());
  WriteAll(pair.caller, "\r");
  ASSERT_EQ(0, call.door.WaitForExit());
  call.stream += ReadBytes(pair.caller, 1 << 20, 200);
  EXPECT_TRUE(EndsWith(call.stream, "\x1b[0m"));  // the exit handler's reset goes out last

  EXPECT_EQ(flagsBefore, fcntl(pair.door, F_GETFL));
  WriteAll(pair.door, "back at the BBS");
  EXPECT_EQ("back at the BBS", ReadBytes(pair.caller, 15));
  WriteAll(pair.caller, "menu");
  EXPECT_EQ("menu", ReadBytes(pair.door, 4));
}

TEST(LineEndToEnd, PseudoTerminalOnStandardIoKeyEnds) {
  PtyPair pty;
  termios before;
  ASSERT_EQ(0, tcgetattr(pty.slave, &before));
  int flagsBefore = fcntl(pty.slave, F_GETFL);
  DoorCall call(pty.slave, pty.master, DoorProcess::LineAs::kStandardIo, {"/H0"});
  ASSERT_TRUE(call.ReadToPrompt());
  WriteAll(pty.master, "\r");
  ASSERT_EQ(0, call.door.WaitForExit());
  call.stream += ReadRestOfTerminal(pty.master, pty.slave);
  EXPECT_TRUE(EndsWith(call.stream, "\x1b[0m"));
  EXPECT_EQ(std::string::npos, call.stream.find("\r\r\n"));  // output went raw

  termios after;
  ASSERT_EQ(0, tcgetattr(pty.slave, &after));
  EXPECT_TRUE(SameSettings(before, after));
  EXPECT_EQ(flagsBefore, fcntl(pty.slave, F_GETFL));
  WriteAll(pty.slave, "bbs\n");
  EXPECT_EQ("bbs\r\n", ReadBytes(pty.master, 5));  // the BBS's own settings again
}

TEST(LineEndToEnd, PseudoTerminalOnStandardIoHangsUpWhileTheDoorWaits) {
  PtyPair pty;
  DoorCall call(pty.slave, pty.master, DoorProcess::LineAs::kStandardIo, {"/H0"});
  ASSERT_TRUE(call.ReadToPrompt());
  close(pty.master);
  pty.master = -1;
  EXPECT_EQ(0, call.door.WaitForExit());
}

TEST(LineEndToEnd, HandleThatIsNotOpenEndsWithExitCodeOne) {
  SocketPair pair;
  DoorCall call(pair.door, pair.caller, DoorProcess::LineAs::kDescriptor3,
                {"/H9"});  // nothing is open as 9
  EXPECT_EQ(1, call.door.WaitForExit());
  EXPECT_EQ("", ReadBytes(pair.caller, 1, 0));
}
