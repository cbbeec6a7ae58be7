// What FossilInit makes of /T and /U: telnet by the kind of line unless the
// sysop says otherwise, and the keys DoorReadKey then gets.
#include "door/input/fossil.h"

#include <gtest/gtest.h>

#include <string>

#include "door/input/door_read_key.h"
#include "door/session/door_session.h"
#include "platform/terminal/console.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/key_reading.h"

namespace {

using namespace std::string_literals;

// IAC DO ECHO, IAC WILL NAWS, IAC SB NAWS 0 80 0 24 IAC SE.
const std::string kNegotiation = "\xff\xfd\x01\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"s;

void RemoteDoor(FreshDoor& fresh, bool socket, std::uint8_t telnetOption, bool utf8) {
  fresh.line.socket = socket;
  door.telnetOption = telnetOption;
  door.callerUtf8 = utf8;
  SetKeyReadingDoor(false);
}

}  // namespace

TEST(FossilInit, TelnetByTheKindOfLineUnlessSet) {
  struct TelnetCase {
    const char* name;
    bool socket;
    std::uint8_t option;
    bool utf8;
    bool telnet;
    bool translated;
  };
  const TelnetCase cases[] = {
      {"socket: on", true, kTelnetByLine, false, true, true},
      {"socket with /T0: off", true, kTelnetOff, false, false, false},
      {"terminal or pipe: off", false, kTelnetByLine, false, false, false},
      {"terminal with /T1: on", false, kTelnetOn, false, true, true},
      {"terminal with /U: code page only", false, kTelnetByLine, true, false, true},
  };
  for (const TelnetCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    RemoteDoor(fresh, c.socket, c.option, c.utf8);
    ASSERT_TRUE(FossilInit());
    EXPECT_EQ(c.telnet, door.telnetEnabled);
    EXPECT_EQ(c.translated, Platform().line != &fresh.line);
    FossilDeinit();
    EXPECT_EQ(1, fresh.line.deinits);
  }
}

TEST(FossilInit, NegotiationBeforeTheKeyIsNoKeyOnASocket) {
  FreshDoor fresh;
  RemoteDoor(fresh, true, kTelnetByLine, false);
  ASSERT_TRUE(FossilInit());
  fresh.line.input = kNegotiation + "k" + kNegotiation;
  EXPECT_EQ('k', ReadKey());
  EXPECT_TRUE(door.lastKeyRemote);
  EXPECT_EQ(kNegotiation, fresh.line.input);  // left for the BBS
  FossilWrite("\xff"s);
  // Character mode asked for first, its IACs as they are; data escaped.
  EXPECT_EQ("\xff\xfb\x01\xff\xfb\x03\xff\xff"s, fresh.line.All());
}

TEST(FossilInit, WithTelnetOffTheFirstNegotiationByteIsTheKey) {
  FreshDoor fresh;
  RemoteDoor(fresh, true, kTelnetOff, false);
  ASSERT_TRUE(FossilInit());
  fresh.line.input = kNegotiation;
  EXPECT_EQ(0xFF, ReadKey());
  EXPECT_EQ(kNegotiation.substr(1), fresh.line.input);
  FossilWrite("\xff"s);
  EXPECT_EQ("\xff"s, fresh.line.All());
}
