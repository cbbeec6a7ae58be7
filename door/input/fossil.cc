#include "door/input/fossil.h"

#include "door/session/door_session.h"
#include "platform/line/caller_channel.h"
#include "platform/line/port_map.h"
#include "platform/process/command_line.h"
#include "platform/process/run_log.h"
#include "platform/terminal/console.h"
#include "text/text_helpers.h"

// Every operation works on the line that FossilInit opened. Before that (or
// when it failed) they return at once: the exit handler still calls them for
// an unclaimed line.

namespace {
CallerLine* Line() {
  return Platform().line;
}

// The descriptor that a /H value names: digits only, within the range of a
// descriptor; -1 for anything else.
int HandleValue(const PString& value) {
  if (value.empty()) return -1;
  for (std::size_t i = 0; i < value.size(); ++i)
    if (value[i] < '0' || value[i] > '9') return -1;
  NumberResult n = TextToNumber(value);
  return n.ok ? n.value : -1;
}

}  // namespace

int LineHandleOption() {
  // The first /H<n> argument whose value is a descriptor number.
  for (int i = 1; i <= ParamCount(); ++i) {
    PString arg = UpperCase(ParamStr(i));
    if (arg.size() < 3 || arg[0] != '/' || arg[1] != 'H') continue;
    if (int handle = HandleValue(PString(arg.view().substr(2))); handle >= 0) return handle;
  }
  return -1;
}

PString MalformedLineHandleOption() {
  for (int i = 1; i <= ParamCount(); ++i) {
    PString arg = UpperCase(ParamStr(i));
    if (arg.size() < 2 || arg[0] != '/' || arg[1] != 'H') continue;
    if (HandleValue(PString(arg.view().substr(2))) < 0) return arg;
  }
  return PString();
}

int CallerLineHandle() {
  int option = LineHandleOption();
  if (option >= 0) return option;
  return door.lineOnStandardIo ? 0 : door.dropFileHandle;
}

bool FossilInit() {
  PlatformDevices& p = Platform();
  if (!p.openLine) return false;
  const int handle = CallerLineHandle();
  CallerLine* line = p.openLine(handle, door.commPort);
  if (!line) return false;
  // The drop file's whole rate when baudRate still holds its low bits.
  const std::uint32_t rate = static_cast<std::uint16_t>(door.dropFileRate) == door.baudRate
                                 ? door.dropFileRate
                                 : door.baudRate;
  const bool initialised = line->Init(rate);
  // A port held by another program, a device that is no terminal, a lock
  // file that could not be written.
  if (std::string problem = line->Problem(); !problem.empty()) {
    std::string source = handle < 0 ? PortMappingSource(door.commPort) : "";
    RunLogNotice(LogSafeText(source.empty() ? problem : source + ": " + problem));
  }
  if (!initialised) return false;
  if (door.baudRate <= 38400) door.lastPortStatus = LineControlByte(door.baudRate);
  door.telnetEnabled = door.telnetOption == kTelnetOn ||
                       (door.telnetOption == kTelnetByLine && line->IsSocketLine());
  // Character mode, as telnet servers ask for it: a client left in line
  // mode would pass the caller's keys, and the terminal's answer to /UA,
  // only with Enter. A client that has both on already answers nothing;
  // its answers are telnet commands, taken off the input. The bytes go as
  // they are, ahead of anything else.
  if (door.telnetEnabled) line->Write(kTelnetCharacterMode);
  p.line = TranslatedLine(line, door.telnetEnabled, door.callerUtf8, p.clock, door.callerUtf8Ask);
  return true;
}

void FossilDeinit() {
  if (Line()) Line()->Deinit();
  Platform().line = nullptr;
}

void FossilWrite(const PString& text) {
  if (Line() && !text.empty()) Line()->Write(text.view());
}

void FossilReadChar(std::uint8_t& ch) {
  ch = 0;
  std::uint8_t byte = 0;
  if (Line() && Line()->ReadByte(byte)) {
    ch = byte;
    door.lastPortStatus = byte;
  }
}

bool FossilDataReady() {
  return Line() && Line()->DataReady();
}

bool CarrierPresent() {
  return Line() && Line()->CarrierPresent();
}

bool RemoteKeyReady(std::uint8_t& ch) {
  if (!FossilDataReady()) return false;
  FossilReadChar(ch);
  return true;
}

void FossilSetDtr() {
  if (Line()) Line()->DropCall();
}

void FossilFlushOutput() {
  if (Line()) Line()->Flush();
}

void FossilPurgeOutput() {
  if (Line()) Line()->Purge();
}

void FossilGiveBackTelnetModes() {
  if (Line()) Line()->GiveBackTelnetModes();
}
