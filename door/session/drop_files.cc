#include "door/session/drop_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "door/input/fossil.h"
#include "door/session/door_config.h"
#include "door/session/door_session.h"
#include "door/session/door_start.h"
#include "door/session/line_choice.h"
#include "door/session/local_login.h"
#include "platform/files/dos_path.h"
#include "platform/files/text_file.h"
#include "platform/line/line_linux.h"
#include "platform/process/command_line.h"
#include "platform/process/program_end.h"
#include "platform/process/run_log.h"
#include "text/text_helpers.h"

namespace {

PString gDropFileRead;
std::string gDropFilePath;
std::string gDropFileTried;
DropFileProgress gProgress = DropFileProgress::kNotBegun;
PString gLineHint;

// The Linux path that `file` failed to open, from the root; the first one
// is kept for the start line, which then names what the door looked for.
std::string Tried(const TextFile& file) {
  std::string path = FullPath(file.Path());
  if (gDropFileTried.empty()) gDropFileTried = path;
  return path;
}

// A drop file that cannot be opened: the message as the rules give it, and
// for the logs and standard error where the door looked and for which node.
[[noreturn]] void DropFileMissing(const PString& message, const std::string& lookedFor) {
  RunLogEndDetail("looked for " + lookedFor + ", node " + std::to_string(door.nodeNumber));
  DoorFatal(message);
}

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
// first "BAUD", less the character before it (the space). Without BAUD, a
// line that is a plain number ("57600", as some BBSes write it) is the rate
// itself; anything else ("LOCAL") is empty.
PString DorinfoRateText(const PString& line) {
  std::size_t found = UpperCase(line).view().find("BAUD");
  if (found == std::string_view::npos) {
    PString number = Trim(line);
    bool digits = !number.empty();
    for (std::size_t i = 0; i < number.size(); ++i)
      if (number[i] < '0' || number[i] > '9') digits = false;
    return digits ? number : PString();
  }
  if (found < 2) return PString();
  return PString(line.view().substr(0, found - 1));
}

// A minutes field as a 16-bit count. 32768 and more (65535 is "unlimited" to
// several BBSes) is the largest count, never a negative one that would end
// the call at once; the reader's own cap comes after.
std::int16_t MinutesCount(std::int32_t minutes) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(minutes, -32768, 32767));
}

// The DOOR.SYS way of splitting a name: the first name is what stands before
// the first space, the last name every other non-space character after it,
// both upper case.
void SplitDoorSysName(const PString& line) {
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
}

// DOOR32.SYS line 10: 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 and up richer
// graphics, or the word. AVATAR and the richer kinds get ANSI; anything else
// is ASCII.
std::uint8_t Door32Emulation(const PString& field) {
  PString word = UpperCase(Trim(field));
  if (word == "ANSI" || word == "AVATAR") return kGraphicsAnsi;
  if (word == "RIP") return kGraphicsRip;
  NumberResult n = TextToNumber(word);
  if (!n.ok || n.value < 1 || n.value > 4) return kGraphicsAscii;
  return n.value == 3 ? kGraphicsRip : kGraphicsAnsi;
}

// True when a /N option stands on the command line (it then names the node,
// whatever a drop file says).
bool NodeOptionGiven() {
  for (int i = 1; i <= ParamCount(); ++i) {
    PString arg = UpperCase(ParamStr(i));
    if (arg.size() >= 2 && arg[0] == '/' && arg[1] == 'N') return true;
  }
  return false;
}

// Upper-case hexadecimal without leading zeros: 10 is "A", 255 "FF".
PString HexText(std::uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  PString text;
  if (value >= 16) text += kDigits[value / 16];
  text += kDigits[value % 16];
  return text;
}

}  // namespace

PString DropFileRead() {
  return gDropFileRead;
}

std::string DropFilePath() {
  return gDropFilePath;
}

std::string DropFileTried() {
  return gDropFileTried;
}

DropFileProgress DropFileReading() {
  return gProgress;
}

PString DropFileLineHint() {
  return gLineHint;
}

void ForgetDropFile() {
  gDropFileRead = PString();
  gDropFilePath.clear();
  gDropFileTried.clear();
  gProgress = DropFileProgress::kNotBegun;
  gLineHint = PString();
}

void ReadDropFile() {
  ForgetDropFile();
  gProgress = DropFileProgress::kReading;
  door.baudRate = 0;  // a /B rate never reaches the line
  door.dropFileRate = 0;
  switch (door.dropFileType) {
    case kDropLocal:
      EndLocalRunWithoutSysop();  // nobody would answer the log-in's question
      LocalLogin();
      break;
    case kDropDoorSys:
      ReadDoorSys();
      break;
    case kDropDorinfo:
      ReadDorinfo();
      break;
    case kDropDoor32Sys:
      ReadDoor32Sys();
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
  ChooseCallerLine();
  gProgress = DropFileProgress::kDone;
}

void ReadDoorSys() {
  TextFile file;
  gDropFileRead = DropFileDirAsWritten() + "DOOR.SYS";
  if (file.Open(gDropFileRead) != 0)
    DropFileMissing("HEY! DOOR.SYS Can't be opened for input!", Tried(file));
  gDropFilePath = file.Path();

  for (int number = 1; number <= 20; ++number) {
    PString line = NextLine(file);
    switch (number) {
      case 1:  // COM1: ... COM9:; COM0: means no caller
        door.commPort = static_cast<std::int16_t>(NumberOf(DoorSysPortText(line)));
        door.localMode = door.commPort == 0;
        break;
      case 5:  // rate in bit/s; 115200 keeps its low 16 bits, 49664
        door.dropFileRate = static_cast<std::uint32_t>(NumberOf(line));
        door.baudRate = static_cast<std::uint16_t>(door.dropFileRate);
        break;
      case 10:  // full name; first name before the first space, the rest run together
        SplitDoorSysName(line);
        break;
      case 11:
        door.userLocation = line;
        break;
      case 12:
        door.userPhone = line;
        break;
      case 15:
        door.securityLevel = static_cast<std::int16_t>(NumberOf(line));
        break;
      case 19:  // minutes left, capped at 999 on the signed 32-bit value
        door.minutesLeft = std::min(MinutesCount(NumberOf(line)), std::int16_t{999});
        break;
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
  const PString dir = DropFileDirAsWritten();
  gDropFileRead = dir + "DORINFO" + node + ".DEF";
  if (file.Open(gDropFileRead) != 0) {
    std::string lookedFor = Tried(file);
    // Nodes 10 and up: some BBSes name the file by the node in hexadecimal
    // (DORINFOA.DEF for node 10).
    PString hex = HexText(door.nodeNumber);
    PString hexName = dir + "DORINFO" + hex + ".DEF";
    if (hex != node && file.Open(hexName) == 0) {
      gDropFileRead = hexName;
    } else {
      if (hex != node) lookedFor += ", " + FullPath(file.Path());
      // Others name it in a way of their own (ENiGMA: DORINFO0.DEF for node
      // 10, DORINFOa.DEF for node 11) in a directory of the node's own, so a
      // lone DORINFO*.DEF there is this node's. Two or more are no guess.
      std::string lone = LoneFileMatching(dir.view(), "DORINFO", ".DEF");
      PString loneName = dir + lone;
      if (lone.empty() || loneName.size() != dir.size() + lone.size() || file.Open(loneName) != 0)
        DropFileMissing(PString("HEY! DORINFO") + node + ".DEF Can't be opened for input!",
                        lookedFor + ", then the one DORINFO*.DEF beside it");
      gDropFileRead = loneName;
    }
  }
  gDropFilePath = file.Path();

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
        door.dropFileRate = static_cast<std::uint32_t>(NumberOf(DorinfoRateText(line)));
        door.baudRate = static_cast<std::uint16_t>(door.dropFileRate);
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
      case 12:  // no cap here but the 16-bit one; DoorStart caps at maxMinutes
        door.minutesLeft = MinutesCount(NumberOf(NumberField(line)));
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

void ReadDoor32Sys() {
  TextFile file;
  gDropFileRead = DropFileDirAsWritten() + "DOOR32.SYS";
  if (file.Open(gDropFileRead) != 0)
    DropFileMissing("HEY! DOOR32.SYS Can't be opened for input!", Tried(file));
  gDropFilePath = file.Path();

  std::int32_t commType = 0;
  NumberResult handle;
  PString handleLine, realName, alias;
  for (int number = 1; number <= 11; ++number) {
    PString line = NextLine(file);
    switch (number) {
      case 1:  // comm type: 0 local, 1 serial, 2 telnet
        commType = NumberOf(Trim(line));
        break;
      case 2:  // the line's descriptor, as the BBS holds it (-1: none)
        handleLine = line;
        handle = TextToNumber(Trim(line));
        break;
      case 3:  // rate in bit/s
        door.dropFileRate = static_cast<std::uint32_t>(NumberOf(Trim(line)));
        door.baudRate = static_cast<std::uint16_t>(door.dropFileRate);
        break;
      case 6:  // the caller's real name
        realName = line;
        break;
      case 7:  // the alias, for a BBS that keeps no real name
        alias = line;
        break;
      case 8:
        door.securityLevel = static_cast<std::int16_t>(NumberOf(Trim(line)));
        break;
      case 9:  // minutes left, capped at 999 as in DOOR.SYS
        door.minutesLeft = std::min(MinutesCount(NumberOf(Trim(line))), std::int16_t{999});
        break;
      case 10:
        door.graphicsMode = Door32Emulation(line);
        break;
      case 11:  // the node, unless /N names it
        if (!NodeOptionGiven()) door.nodeNumber = static_cast<std::uint8_t>(NumberOf(Trim(line)));
        break;
      default:
        break;  // 4 BBS name, 5 user record: not used
    }
  }
  CloseOrFail(file);

  SplitDoorSysName(Trim(realName).empty() ? alias : realName);

  // DOOR32.SYS never names a serial device: the BBS holds the line and hands
  // over its descriptor. With /H that descriptor is the line whatever the file
  // says (ReadDropFile); without it, comm type 0 is a local run and any other
  // needs line 2 to be an open socket or terminal. Descriptors 0-2 are the
  // door's standard streams, which only /H0 makes the line.
  door.commPort = 0;
  door.localMode = commType == 0;
  door.dropFileHandle = -1;
  if (door.localMode || LineHandleOption() >= 0) return;
  std::string kind = handle.ok ? DescriptorKind(handle.value) : "not a number";
  if (handle.ok && handle.value > 2 && (kind == "socket" || kind == "terminal")) {
    door.dropFileHandle = handle.value;
    return;
  }
  // Unless the line is found on standard input and output (ChooseCallerLine),
  // FossilInit finds no line and the door ends with the FOSSIL message.
  gLineHint = PString("DOOR32.SYS names no socket or terminal for the caller (comm type " +
                      std::to_string(commType) + ", handle " + Trim(handleLine).str() + ": " +
                      kind + "): give /H0 for a BBS that runs doors on standard input and output");
}
