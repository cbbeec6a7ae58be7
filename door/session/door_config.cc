#include "door/session/door_config.h"

#include <cstdint>
#include <string>

#include "door/session/door_session.h"
#include "door/session/door_start.h"
#include "platform/files/dos_path.h"
#include "platform/files/text_file.h"
#include "platform/line/port_map.h"
#include "platform/process/command_line.h"
#include "platform/process/program_end.h"
#include "platform/process/run_log.h"
#include "platform/terminal/console.h"
#include "text/text_helpers.h"

namespace {

// The last /D value as given, before UpperCase (see DropFileDirAsWritten).
PString gDropFileDirAsWritten;

constexpr char kDq = '"';

struct NamedValue {
  const char* text;
  std::int32_t value;
};

// Line 3, after Trim and UpperCase; the first match wins.
constexpr NamedValue kDropFileTypes[] = {
    {"LOCAL", kDropLocal},
    {"DOOR.SYS", kDropDoorSys},
    {"DORINFO.DEF", kDropDorinfo},
    {"DOOR32.SYS", kDropDoor32Sys},
};

// Line 4, after Trim; "0" means no rate. 115200 needs the 32 bits of configBaud.
constexpr NamedValue kConfigRates[] = {
    {"0", 0},         {"2400", 2400},   {"4800", 4800},   {"9600", 9600},
    {"19200", 19200}, {"38400", 38400}, {"57600", 57600}, {"115200", 115200},
};

// The configuration errors: the bell and two light red lines on the local
// screen (nothing to the caller; one line on standard error and in the system
// log), two seconds to read them, exit code 1.
[[noreturn]] void ConfigError(const PString& first, const PString& second) {
  RunLogEndMessage(first + " " + second);
  SetTextColor(12);
  ConsoleWrite(PString::OfChar('\x07'));
  ConsoleWriteLine(first);
  ConsoleWriteLine(second);
  Delay(2000);
  Halt(1);
}

}  // namespace

void ReadDoorConfig() {
  door.sysopFirstName = PString();
  door.sysopLastName = PString();
  door.bbsName = PString();
  door.dropFileType = kDropLocal;
  door.configBaud = 0;

  TextFile file;
  if (file.Open(door.configFileName) != 0) {
    // The screen keeps the message as it is; the logs and standard error say
    // where the door looked, since a BBS that starts it elsewhere is the
    // usual cause.
    RunLogEndDetail("looked in " + WorkingDirectory() +
                    ", the door's working directory: a launch line without \"cd\" to the "
                    "directory of " +
                    std::string(door.configFileName.view()) + " is the usual cause");
    DoorFatal(PString("HEY! Can't Load ") + kDq + door.configFileName + kDq +
              ", which is the Config File!");
  }

  PString lines[4];
  for (PString& line : lines)
    if (int error = file.ReadLine(line); error != 0) RunError(error);

  door.bbsName = Trim(lines[0]);

  // Line 2: the first name is the text before the first space; the rest,
  // untrimmed, is the last name (two spaces leave it starting with a space).
  PString sysop = Trim(lines[1]);
  door.sysopFirstName = SplitFirstWord(' ', sysop);
  door.sysopLastName = sysop;

  // The type is checked before the rate: with both wrong only the type error shows.
  PString type = UpperCase(Trim(lines[2]));
  const NamedValue* typeMatch = nullptr;
  for (const NamedValue& t : kDropFileTypes)
    if (type == t.text) {
      typeMatch = &t;
      break;
    }
  if (!typeMatch)
    ConfigError(
        PString("The Drop file type you specified, ") + kDq + type + kDq + ", is not valid!",
        "Valid types are: LOCAL, DOOR.SYS, DORINFO.DEF and DOOR32.SYS.");
  door.dropFileType = static_cast<std::uint8_t>(typeMatch->value);

  // The rate error names the configuration file, not the rejected rate.
  PString rate = Trim(lines[3]);
  const NamedValue* rateMatch = nullptr;
  for (const NamedValue& r : kConfigRates)
    if (rate == r.text) {
      rateMatch = &r;
      break;
    }
  if (!rateMatch)
    ConfigError(
        PString("BPS Rate in config file, ") + kDq + door.configFileName + kDq + ", is not valid!",
        "Valid rates are: 2400, 4800, 9600, 19200, 38400, 57600, and 115200.");
  door.configBaud = rateMatch->value;

  if (int error = file.Close(); error != 0) RunError(error);

  ReadDoorOptions();
}

void ReadDoorOptions() {
  door.dropFilePath = PString();
  gDropFileDirAsWritten = PString();
  for (int i = 1; i <= ParamCount(); ++i) {
    PString arg = UpperCase(ParamStr(i));
    // An option is "/", its letter and a value that may be empty.
    if (arg.size() < 2 || arg[0] != '/') continue;
    PString value(arg.view().substr(2));
    switch (arg[1]) {
      case 'B':
        door.baudRate = static_cast<std::uint16_t>(TextToNumber(value).value);
        break;
      case 'D':
        if (value.empty() || value.back() != '\\') value += '\\';
        door.dropFilePath = value;
        gDropFileDirAsWritten = PString(ParamStr(i).view().substr(2));
        if (gDropFileDirAsWritten.empty() || gDropFileDirAsWritten.back() != '\\')
          gDropFileDirAsWritten += '\\';
        break;
      case 'L':
        door.dropFileType = kDropLocal;
        break;
      case 'N':
        door.nodeNumber = static_cast<std::uint8_t>(TextToNumber(value).value);
        break;
      case 'T':
        if (value.empty() || value == "1") door.telnetOption = kTelnetOn;
        if (value == "0") door.telnetOption = kTelnetOff;
        break;
      case 'U':
        // The last of /U, /U1, /U0 and /UA holds.
        if (value.empty() || value == "1" || value == "0" || value == "A") {
          door.callerUtf8 = value.empty() || value == "1";
          door.callerUtf8Ask = value == "A";
        }
        break;
      default:
        break;  // /H, /? and every other letter belong to someone else
    }
  }
}

void ReadPortFile() {
  // Beside the configuration file: the door's own directory.
  const std::string config(door.configFileName.view());
  const std::size_t slash = config.find_last_of("/\\");
  const std::string path =
      (slash == std::string::npos ? std::string() : config.substr(0, slash + 1)) + kPortFileName;
  if (std::string error; !LoadPortMap(path, error)) DoorFatal(PString(error + "."));
}

PString DropFileDirAsWritten() {
  // The drop-file directory may have been set without /D (or changed since):
  // then there is no other spelling of it.
  if (UpperCase(gDropFileDirAsWritten) != door.dropFilePath) return door.dropFilePath;
  return gDropFileDirAsWritten;
}
