#include "door/session/drop_files.h"

#include <cstdint>

#include "door/input/fossil.h"
#include "door/session/door_session.h"
#include "door/session/door_start.h"
#include "door/session/local_login.h"
#include "platform/files/text_file.h"
#include "platform/program_end.h"
#include "text/text_helpers.h"

namespace {

// A line that cannot be read ends the program with the run-time error report.
PString NextLine(TextFile& file) {
  PString line;
  if (int error = file.ReadLine(line); error != 0) RunError(error);
  return line;
}

void CloseOrFail(TextFile& file) {
  if (int error = file.Close(); error != 0) RunError(error);
}

// The value of a text as a number; 0 when it is not one.
std::int32_t NumberOf(const PString& text) {
  return TextToNumber(text).value;
}

// DORINFO lines 10-12: one leading space and every trailing space go;
// TextToNumber skips any further leading spaces itself.
PString NumberField(PString line) {
  if (!line.empty() && line[0] == ' ') line.EraseFront(1);
  return TrimRight(line);
}

// DOOR.SYS line 1, "COM1:": the first three characters go, then the
// character at position 2 (the colon). "COM2" keeps its digit, since after the
// first removal there is no position 2; "COM10:" reads "1:" and is no number.
PString DoorSysPortText(PString line) {
  line.EraseFront(3);
  if (line.size() >= 2) {
    PString rest = PString::OfChar(line[0]);
    rest += line.view().substr(2);
    line = rest;
  }
  return line;
}

// DORINFO line 5, "2400 BAUD,N,8,1": the rate text is what stands before the
// first "BAUD", less the character before it (the space); empty without BAUD.
PString DorinfoRateText(const PString& line) {
  std::size_t found = UpperCase(line).view().find("BAUD");
  if (found == std::string_view::npos || found < 2) return PString();
  return PString(line.view().substr(0, found - 1));
}

}  // namespace

void ReadDropFile() {
  door.baudRate = 0;  // a /B rate never reaches the line
  switch (door.dropFileType) {
    case kDropLocal:
      LocalLogin();
      break;
    case kDropDoorSys:
      ReadDoorSys();
      break;
    case kDropDorinfo:
      ReadDorinfo();
      break;
    default:
      break;
  }
  // A /H handle is passed only when a caller is on it, so the run is remote
  // whatever placeholder port or rate the drop file holds. The local log-in
  // stays local.
  if (door.dropFileType != kDropLocal && LineHandleOption() >= 0) door.localMode = false;

  // Drop files count COM ports from 1, the line layer from 0; -1 (no port) is
  // never used, since localMode is then true.
  door.commPort = static_cast<std::int16_t>(door.commPort - 1);
  door.userFirstName = UpperCase(door.userFirstName);
  door.userLastName = UpperCase(door.userLastName);
  if (door.nodeNumber == 0) door.nodeNumber = 1;
}

void ReadDoorSys() {
  TextFile file;
  if (file.Open(door.dropFilePath + "DOOR.SYS") != 0)
    DoorFatal("HEY! DOOR.SYS Can't be opened for input!");

  for (int number = 1; number <= 20; ++number) {
    PString line = NextLine(file);
    switch (number) {
      case 1:  // COM1: ... COM9:; COM0: means no caller
        door.commPort = static_cast<std::int16_t>(NumberOf(DoorSysPortText(line)));
        door.localMode = door.commPort == 0;
        break;
      case 5:  // rate in bit/s; 115200 keeps its low 16 bits, 49664
        door.baudRate = static_cast<std::uint16_t>(NumberOf(line));
        break;
      case 10: {  // full name; first name before the first space, the rest run together
        door.userFullName = line;
        door.userFirstName = PString();
        door.userLastName = PString();
        PString upper = UpperCase(line);
        bool spacePassed = false;
        for (std::size_t i = 0; i < upper.size(); ++i) {
          if (upper[i] == ' ')
            spacePassed = true;
          else if (spacePassed)
            door.userLastName += upper[i];
          else
            door.userFirstName += upper[i];
        }
        break;
      }
      case 11:
        door.userLocation = line;
        break;
      case 12:
        door.userPhone = line;
        break;
      case 15:
        door.securityLevel = static_cast<std::int16_t>(NumberOf(line));
        break;
      case 19: {  // minutes left, capped at 999 on the signed 32-bit value
        std::int32_t minutes = NumberOf(line);
        door.minutesLeft = minutes > 999 ? std::int16_t{999} : static_cast<std::int16_t>(minutes);
        break;
      }
      case 20:  // terminal mode, compared exactly
        door.graphicsMode = line == "GR"    ? kGraphicsAnsi
                            : line == "RIP" ? kGraphicsRip
                                            : kGraphicsAscii;
        break;
      default:
        break;  // not used
    }
  }
  CloseOrFail(file);
}

void ReadDorinfo() {
  PString node = WordToText(door.nodeNumber);
  TextFile file;
  if (file.Open(door.dropFilePath + "DORINFO" + node + ".DEF") != 0)
    DoorFatal(PString("HEY! DORINFO") + node + ".DEF Can't be opened for input!");

  door.localMode = false;
  for (int number = 1; number <= 12; ++number) {
    PString line = NextLine(file);
    switch (number) {
      case 4:  // "COM1": the fourth character alone; no digit means port 0
        door.commPort =
            line.size() >= 4 ? static_cast<std::int16_t>(NumberOf(PString::OfChar(line[3]))) : 0;
        if (door.commPort == 0) door.localMode = true;
        break;
      case 5:  // "2400 BAUD,N,8,1"; a rate of 0 (or LOCAL) means no caller
        door.baudRate = static_cast<std::uint16_t>(NumberOf(DorinfoRateText(line)));
        if (door.baudRate == 0) door.localMode = true;
        break;
      case 7:
        door.userFirstName = line;
        break;
      case 8:
        door.userLastName = line;
        break;
      case 9:
        door.userLocation = line;
        break;
      case 10: {  // 0 ASCII, 1 ANSI, 2 RIP; any other value is kept as it is
        std::uint8_t v = static_cast<std::uint8_t>(NumberOf(NumberField(line)));
        door.graphicsMode = v;
        if (v == 0) door.graphicsMode = kGraphicsAscii;
        if (v == 1) door.graphicsMode = kGraphicsAnsi;
        if (v == 2) door.graphicsMode = kGraphicsRip;
        break;
      }
      case 11:
        door.securityLevel = static_cast<std::int16_t>(NumberOf(NumberField(line)));
        break;
      case 12:  // no cap here; DoorStart caps at maxMinutes
        door.minutesLeft = static_cast<std::int16_t>(NumberOf(NumberField(line)));
        break;
      default:
        break;  // not used
    }
  }
  CloseOrFail(file);

  door.userFullName = door.userFirstName;
  if (!door.userLastName.empty()) door.userFullName += PString(" ") + door.userLastName;
  door.userFirstName = UpperCase(door.userFirstName);
  door.userLastName = UpperCase(door.userLastName);
}
