// Drop files in the shapes that BBS packages write them, kept under
// tests/fixtures/dropfiles/<shape>/: LF or CR LF, DOOR.SYS of 52 or 31 lines
// (with and without empty lines after), ports with and without a colon,
// DORINFO rates with and without BAUD, names of one to three words, file
// names in any case. Each is read through the /D option, which upper-cases
// the path.
#include <gtest/gtest.h>

#include <string>

#include "door/session/door_config.h"
#include "door/session/door_session.h"
#include "door/session/drop_files.h"
#include "tests/fakes/fakes.h"

namespace {

struct ShapeCase {
  const char* shape;
  std::uint8_t type;
  const char* fullName;
  const char* firstName;
  const char* lastName;
  std::int16_t minutesLeft;
  std::uint8_t graphicsMode;
  std::int16_t commPort;  // 0-based
  std::uint16_t baudRate;
  bool localMode;  // without /H
};

constexpr ShapeCase kShapes[] = {
    {"doorsys-52-crlf", kDropDoorSys, "John Smith", "JOHN", "SMITH", 60, 3, 0, 38400, false},
    {"doorsys-52-lf", kDropDoorSys, "Jane Doe", "JANE", "DOE", 45, 1, 1, 19200, false},
    {"doorsys-31-original", kDropDoorSys, "Bob Jones", "BOB", "JONES", 120, 3, 0, 9600, false},
    {"doorsys-31-trailing-empty", kDropDoorSys, "Ann Lee", "ANN", "LEE", 999, 3, 0, 49664, false},
    {"doorsys-com-no-colon", kDropDoorSys, "Tom Brown", "TOM", "BROWN", 30, 5, 0, 38400, false},
    {"doorsys-three-words", kDropDoorSys, "Mary Ann Smith", "MARY", "ANNSMITH", 90, 3, 0, 38400,
     false},
    {"doorsys-one-word-local", kDropDoorSys, "Sysop", "SYSOP", "", 60, 3, -1, 0, true},
    // A descriptor number written as a two-digit COM number reads as no port.
    {"doorsys-descriptor-port", kDropDoorSys, "Lee Wong", "LEE", "WONG", 60, 3, -1, 49664, true},
    {"dorinfo-crlf-baud", kDropDorinfo, "JOHN SMITH", "JOHN", "SMITH", 60, 3, 0, 38400, false},
    // A rate line that is a plain number, without BAUD, is that rate.
    {"dorinfo-lf-rate-only", kDropDorinfo, "Jane Doe", "JANE", "DOE", 45, 3, 0, 38400, false},
    {"dorinfo-one-word", kDropDorinfo, "SYSOP", "SYSOP", "", 1500, 1, 1, 19200, false},
    {"dorinfo-three-words", kDropDorinfo, "MARY ANN SMITH", "MARY", "ANN SMITH", 90, 5, 0, 49664,
     false},
    {"dorinfo-local", kDropDorinfo, "SAM SYSOP", "SAM", "SYSOP", 120, 3, -1, 0, true},
};

std::string ShapeDir(const char* shape) {
  return std::string(ADDREX_SOURCE_DIR) + "/tests/fixtures/dropfiles/" + shape;
}

TEST(DropFileShapes, ReadAsTheRulesSay) {
  for (const ShapeCase& c : kShapes) {
    for (bool handle : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.shape << (handle ? " with /H3" : ""));
      FreshDoor fresh;
      std::string path = "/D" + ShapeDir(c.shape);
      if (handle)
        fresh.Args({path.c_str(), "/H3"});
      else
        fresh.Args({path.c_str()});
      door.nodeNumber = 1;
      ReadDoorOptions();
      door.dropFileType = c.type;
      ASSERT_EQ(-1, ExitCodeOf([] { ReadDropFile(); }));
      EXPECT_EQ(c.fullName, door.userFullName.str());
      EXPECT_EQ(c.firstName, door.userFirstName.str());
      EXPECT_EQ(c.lastName, door.userLastName.str());
      EXPECT_EQ(c.minutesLeft, door.minutesLeft);
      EXPECT_EQ(c.graphicsMode, door.graphicsMode);
      EXPECT_EQ(c.commPort, door.commPort);
      EXPECT_EQ(c.baudRate, door.baudRate);
      EXPECT_EQ(handle ? false : c.localMode, door.localMode);
      EXPECT_EQ(1, door.nodeNumber);
    }
  }
}

}  // namespace
