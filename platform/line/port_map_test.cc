/*
 * Checks the port file in two layers: a table of single lines run straight through ParsePortLine,
 * then whole files written to a temporary directory and loaded with LoadPortMap. The file tests
 * look at the results through the public lookups, which read state shared by the whole process, so
 * the fixture clears that state after each test. Error messages from loading are compared in full,
 * because the file, line number and reason they name are part of what is promised.
 */
#include "platform/line/port_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/fakes/fd_helpers.h"
#include "tests/fakes/temp_dir.h"

namespace {

// One line of text and what ParsePortLine should make of it. Fields that do not apply to the
// expected kind hold -1, "" or false and are not compared.
struct PortLineCase {
  const char* name;
  const char* line;
  PortLineKind kind;
  int commPort;        // for kMapping
  const char* device;  // for kMapping
  bool rtsCts;
  const char* why;  // part of the reason, for kMalformed
};
// The number cases sit on both sides of the limits: COM255 gives the 0-based port 254, while COM0
// and COM256 are refused. COM01 is refused for its leading zero although its value would be in
// range.
constexpr PortLineCase kPortLineCases[] = {
    {"blank", "", PortLineKind::kSkipped, -1, "", false, ""},
    {"spaces and tabs", " \t ", PortLineKind::kSkipped, -1, "", false, ""},
    {"comment", "# COM1 /dev/ttyUSB0", PortLineKind::kSkipped, -1, "", false, ""},
    {"indented comment", "  #COM1 x", PortLineKind::kSkipped, -1, "", false, ""},
    {"port and device", "COM1 /dev/ttyUSB0", PortLineKind::kMapping, 0, "/dev/ttyUSB0", false, ""},
    {"tabs, lower case", "\tcom2\t/dev/ttyACM0 ", PortLineKind::kMapping, 1, "/dev/ttyACM0", false,
     ""},
    {"colon as DOOR.SYS writes it", "COM3: /dev/serial0", PortLineKind::kMapping, 2, "/dev/serial0",
     false, ""},
    {"rtscts", "COM1 /dev/ttyUSB0 rtscts", PortLineKind::kMapping, 0, "/dev/ttyUSB0", true, ""},
    {"RTSCTS in any case", "COM1 /dev/ttyUSB0 RtsCts", PortLineKind::kMapping, 0, "/dev/ttyUSB0",
     true, ""},
    {"COM255", "COM255 modem", PortLineKind::kMapping, 254, "modem", false, ""},
    {"no device", "COM1", PortLineKind::kMalformed, -1, "", false, "no device"},
    {"COM0", "COM0 /dev/ttyUSB0", PortLineKind::kMalformed, -1, "", false, "not a port"},
    {"COM256", "COM256 /dev/ttyUSB0", PortLineKind::kMalformed, -1, "", false, "not a port"},
    {"leading zero", "COM01 /dev/ttyUSB0", PortLineKind::kMalformed, -1, "", false, "not a port"},
    {"no number", "COM /dev/ttyUSB0", PortLineKind::kMalformed, -1, "", false, "not a port"},
    {"device first", "/dev/ttyUSB0 COM1", PortLineKind::kMalformed, -1, "", false, "not a port"},
    {"unknown setting", "COM1 /dev/ttyUSB0 xonxoff", PortLineKind::kMalformed, -1, "", false,
     "\"xonxoff\""},
    {"too many words", "COM1 /dev/ttyUSB0 rtscts 115200", PortLineKind::kMalformed, -1, "", false,
     "more than"},
};

TEST(PortMap, ParsesLines) {
  for (const PortLineCase& c : kPortLineCases) {
    SCOPED_TRACE(c.name);
    PortMapping mapping;
    std::string why;
    // An assertion rather than an expectation: with the wrong kind, the fields checked below would
    // mean nothing.
    ASSERT_EQ(c.kind, ParsePortLine(c.line, mapping, why));
    if (c.kind == PortLineKind::kMapping) {
      EXPECT_EQ(c.commPort, mapping.commPort);
      EXPECT_EQ(c.device, mapping.device);
      EXPECT_EQ(c.rtsCts, mapping.rtsCts);
    }
    if (c.kind == PortLineKind::kMalformed) {
      // Looks for a part of the reason only, so the rest of the wording can change without
      // touching the table.
      EXPECT_NE(std::string::npos, why.find(c.why)) << why;
    }
  }
}

// Each test gets its own directory, but the port map outlives the test object. Without the
// TearDown, ports loaded by one test would still be mapped in the next.
class PortMapFile : public ::testing::Test {
 protected:
  void TearDown() override { ForgetPortMap(); }
  TempDir dir;
  std::string File() const { return dir.path() + "/addrex.ports"; }
};

// A missing file counts as a successful load with no ports. The last check holds whether or not
// the machine has a /dev/ttyS0, because a port that is not named is never looked up on disk.
TEST_F(PortMapFile, MissingFileKeepsTheTtySDevices) {
  std::string error;
  EXPECT_TRUE(LoadPortMap(File(), error));
  EXPECT_EQ("", error);
  EXPECT_EQ("/dev/ttyS0", SerialDevicePath(0));
  EXPECT_EQ("/dev/ttyS3", SerialDevicePath(3));
  EXPECT_FALSE(SerialPortRtsCts(0));
  EXPECT_EQ("", SerialDeviceProblem(0));
}

TEST_F(PortMapFile, NamedPortsTheirDevicesOthersTtyS) {
  dir.Write("addrex.ports",
            "# modems\r\n\r\nCOM1 /dev/ttyUSB0 rtscts\r\nCOM3 modem-door\nCOM4 /dev/serial0");
  std::string error;
  ASSERT_TRUE(LoadPortMap(File(), error)) << error;
  EXPECT_EQ("/dev/ttyUSB0", SerialDevicePath(0));
  EXPECT_TRUE(SerialPortRtsCts(0));
  EXPECT_EQ("/dev/ttyS1", SerialDevicePath(1));                // not named
  EXPECT_EQ(dir.path() + "/modem-door", SerialDevicePath(2));  // from the file's directory
  EXPECT_FALSE(SerialPortRtsCts(2));
  EXPECT_EQ("/dev/serial0", SerialDevicePath(3));  // the last line has no line end
  EXPECT_EQ(File() + " line 3 (COM1 /dev/ttyUSB0 rtscts)", PortMappingSource(0));
  EXPECT_EQ("", PortMappingSource(1));
}

// A whole file that must be refused, with the exact message expected.
struct BadFileCase {
  const char* name;
  const char* text;
  const char* message;  // after the file's path
};
constexpr BadFileCase kBadFiles[] = {
    {"malformed line", "# ports\nCOM1 /dev/ttyUSB0\nCOMX /dev/ttyUSB1\n",
     " line 3 (COMX /dev/ttyUSB1): \"COMX\" is not a port: write COM1 to COM255"},
    {"port named twice", "COM1 /dev/ttyUSB0\ncom1 /dev/ttyACM0\n",
     " line 2 (com1 /dev/ttyACM0): COM1 was named on line 1 already"},
    {"no device", "\n\n\nCOM2\r\n", " line 4 (COM2): no device after COM2"},
};

TEST_F(PortMapFile, BadFileNamesTheFileAndTheLineAndMapsNothing) {
  for (const BadFileCase& c : kBadFiles) {
    SCOPED_TRACE(c.name);
    // A good file is loaded first, so that the check on port 4 shows its mapping was dropped by
    // the failed load and not merely never made.
    dir.Write("addrex.ports", "COM5 /dev/ttyUSB5\n");
    std::string error;
    ASSERT_TRUE(LoadPortMap(File(), error));
    dir.Write("addrex.ports", c.text);
    EXPECT_FALSE(LoadPortMap(File(), error));
    EXPECT_EQ(File() + c.message, error);
    EXPECT_EQ("/dev/ttyS4", SerialDevicePath(4));  // the earlier file is forgotten too
  }
}

// The failure comes from reading, not opening, and is not ENOENT, so it must be reported instead
// of passing as a missing file.
TEST_F(PortMapFile, ADirectoryInItsPlaceCannotBeRead) {
  std::filesystem::create_directory(File());
  std::string error;
  EXPECT_FALSE(LoadPortMap(File(), error));
  EXPECT_EQ(File() + " cannot be read: Is a directory", error);
}

TEST_F(PortMapFile, DeviceProblemsNameTheLineAndTheDevice) {
  PtyPair pty;
  const std::string pts = ttyname(pty.slave);
  // Both links are named by relative paths in the port file. The first leads to a character
  // device. The second exists as a link, but its target does not, and since stat follows links it
  // has to be reported as missing.
  std::filesystem::create_symlink(pts, dir.path() + "/modem-door");
  std::filesystem::create_symlink(dir.path() + "/gone", dir.path() + "/dangling");
  dir.Write("plain-file", "");
  // One port for each outcome, a line apiece, so COM<n> is on line n and is asked for below as
  // port n - 1.
  dir.Write("addrex.ports", "COM1 " + pts + "\nCOM2 modem-door\nCOM3 " + dir.path() +
                                "/missing\nCOM4 dangling\nCOM5 plain-file\nCOM6 /dev/null\n");
  std::string error;
  ASSERT_TRUE(LoadPortMap(File(), error)) << error;
  EXPECT_EQ("", SerialDeviceProblem(0));  // a pseudo-terminal
  EXPECT_EQ("", SerialDeviceProblem(1));  // a symlink to one
  EXPECT_EQ(File() + " line 3 (COM3 " + dir.path() + "/missing): " + dir.path() +
                "/missing does not exist",
            SerialDeviceProblem(2));
  EXPECT_EQ(File() + " line 4 (COM4 dangling): " + dir.path() + "/dangling does not exist",
            SerialDeviceProblem(3));
  EXPECT_EQ(File() + " line 5 (COM5 plain-file): " + dir.path() + "/plain-file is not a terminal",
            SerialDeviceProblem(4));
  // A character device that is no terminal is found when it is opened.
  EXPECT_EQ("", SerialDeviceProblem(5));
  EXPECT_EQ("", SerialDeviceProblem(6));  // not named
}

}  // namespace
