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

// On a telnet line the door asks for character mode (IAC WILL ECHO, IAC WILL
// SGA). What the client agreed to (IAC DO) it gets back as the door ends,
// after the last reset: IAC WONT ECHO, then IAC WONT SGA. A client that did
// not answer (a BBS had asked already) or refused gets nothing more. The
// client's answers count where they wait behind the key too, and stay there
// for the BBS.
TEST(LineEndToEnd, TelnetModesTheClientAgreedToAreGivenBack) {
  const std::string wontEcho = "\xff\xfc\x01", wontSga = "\xff\xfc\x03";
  const std::string doEcho = "\xff\xfd\x01", doSga = "\xff\xfd\x03";
  const std::string dontEcho = "\xff\xfe\x01", dontSga = "\xff\xfe\x03";
  struct ModeCase {
    const char* name;
    std::string answers;     // sent once the prompt is there, before the Enter
    std::string afterKey;    // sent with the Enter, behind it
    std::string end;         // the stream after the last clear's ESC[H
    std::string leftOnLine;  // what the BBS reads after the door
  };
  const ModeCase cases[] = {
      {"agreed to both", doEcho + doSga, "", "\x1b[0m" + wontEcho + wontSga, ""},
      {"agreed to ECHO only", doEcho + dontSga, "", "\x1b[0m" + wontEcho, ""},
      {"agreed to SGA only", dontEcho + doSga, "", "\x1b[0m" + wontSga, ""},
      {"no answer", "", "", "\x1b[0m", ""},
      {"refused both", dontEcho + dontSga, "", "\x1b[0m", ""},
      {"answers behind the key", "", doEcho + doSga, "\x1b[0m" + wontEcho + wontSga,
       doEcho + doSga},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    SocketPair pair;
    DoorCall call(pair.door, pair.caller, DoorProcess::LineAs::kDescriptor3, {"/H3"});
    ASSERT_TRUE(call.ReadToPrompt());
    WriteAll(pair.caller, c.answers + "\r" + c.afterKey);
    ASSERT_EQ(0, call.door.WaitForExit(5000));
    call.stream += ReadRest(pair.caller);
    std::size_t home = call.stream.rfind("\x1b[2J\x1b[H");
    ASSERT_NE(std::string::npos, home);
    EXPECT_EQ(c.end, call.stream.substr(home + 7));
    EXPECT_EQ(c.leftOnLine, ReadRest(pair.door));
  }
}
