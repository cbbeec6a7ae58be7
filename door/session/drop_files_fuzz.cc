// Fuzzes the drop-file readers with whole files. The first input byte picks
// the reader (bit 3 set: DOOR32.SYS; otherwise its value modulo 3: the local
// log-in, DOOR.SYS or DORINFO1.DEF) and whether a /H handle is on the command
// line (bit 2); the rest is the file (or, for the local log-in, the keys the
// sysop types).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/session/door_session.h"
#include "door/session/drop_files.h"
#include "platform/process/command_line.h"
#include "tests/fakes/fuzz_support.h"
#include "text/text_helpers.h"

namespace {

PString WithoutSpaces(const PString& text) {
  PString out;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] != ' ') out += text[i];
  return out;
}

bool IsDosError(int code) {
  for (int e : {2, 3, 4, 5, 100, 101, 103})
    if (code == e) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t type = (data[0] & 0x08) != 0
                                ? std::uint8_t{kDropDoor32Sys}
                                : static_cast<std::uint8_t>(data[0] % 3 + 1);  // 1 LOCAL, 2, 3
  const bool handle = (data[0] & 0x04) != 0;
  std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

  FuzzDoor fuzz;
  const char* argvWith[] = {"addrex", "/H3"};
  SetCommandLine(handle ? 2 : 1, argvWith);
  door.dropFileType = type;
  door.nodeNumber = 1;
  door.localMode = true;
  door.dropFilePath = PString(FuzzScratchDir() + "\\");
  if (type == kDropDoorSys) FuzzWriteFile(FuzzScratchDir() + "/DOOR.SYS", body);
  if (type == kDropDorinfo) FuzzWriteFile(FuzzScratchDir() + "/DORINFO1.DEF", body);
  if (type == kDropDoor32Sys) FuzzWriteFile(FuzzScratchDir() + "/DOOR32.SYS", body);
  if (type == kDropLocal)
    for (char c : body) fuzz.keyboard.keys.push_back(static_cast<std::uint8_t>(c));

  int code = FuzzRun([] { ReadDropFile(); });

  FUZZ_CHECK(code == -1 || code == 1 || IsDosError(code));
  if (code != -1) return 0;
  FUZZ_CHECK(door.nodeNumber >= 1);
  FUZZ_CHECK(!HasLowerCase(door.userFirstName.view()));
  FUZZ_CHECK(!HasLowerCase(door.userLastName.view()));
  // Fields narrower than the record allows never come from here.
  FUZZ_CHECK(door.userFullName.size() <= PString::kMaxLength);

  switch (type) {
    case kDropLocal:
      FUZZ_CHECK(door.localMode);  // a /H handle never makes a local log-in remote
      FUZZ_CHECK(door.graphicsMode == kGraphicsAnsi && door.ansiEnabled);
      FUZZ_CHECK(door.minutesLeft == 120 && door.securityLevel == 255);
      FUZZ_CHECK(door.commPort == -1 && door.baudRate == 0);
      FUZZ_CHECK(UpperCase(door.userFullName) ==
                 (door.userLastName.empty() ? door.userFirstName
                                            : door.userFirstName + " " + door.userLastName));
      break;
    case kDropDoorSys:
      FUZZ_CHECK(door.graphicsMode == kGraphicsAscii || door.graphicsMode == kGraphicsAnsi ||
                 door.graphicsMode == kGraphicsRip);
      FUZZ_CHECK(door.minutesLeft <= 999);
      FUZZ_CHECK(door.userFirstName.Find(' ') == std::string_view::npos);
      FUZZ_CHECK(door.userLastName.Find(' ') == std::string_view::npos);
      FUZZ_CHECK(door.userFirstName + door.userLastName ==
                 WithoutSpaces(UpperCase(door.userFullName)));
      FUZZ_CHECK(handle ? !door.localMode : door.localMode == (door.commPort == -1));
      break;
    case kDropDorinfo:
      // 0, 1 and 2 become 1, 3 and 5; any other value stays.
      FUZZ_CHECK(door.graphicsMode != 0 && door.graphicsMode != 2);
      FUZZ_CHECK(door.commPort >= -1 && door.commPort <= 8);  // one digit, less 1
      FUZZ_CHECK(handle ? !door.localMode
                        : door.localMode == (door.commPort == -1 || door.baudRate == 0));
      FUZZ_CHECK(UpperCase(door.userFullName) ==
                 (door.userLastName.empty() ? door.userFirstName
                                            : door.userFirstName + " " + door.userLastName));
      break;
    case kDropDoor32Sys:
      FUZZ_CHECK(door.graphicsMode == kGraphicsAscii || door.graphicsMode == kGraphicsAnsi ||
                 door.graphicsMode == kGraphicsRip);
      FUZZ_CHECK(door.minutesLeft <= 999);
      FUZZ_CHECK(door.commPort == -1);  // never a serial device
      FUZZ_CHECK(door.userFirstName + door.userLastName ==
                 WithoutSpaces(UpperCase(door.userFullName)));
      // The drop file's handle is taken only without /H, for a remote run,
      // and never as one of the standard streams.
      FUZZ_CHECK(door.dropFileHandle == -1 ||
                 (door.dropFileHandle > 2 && !handle && !door.localMode));
      if (handle) FUZZ_CHECK(!door.localMode);
      break;
  }
  return 0;
}
