#include "door/input/fossil.h"

#include "door/session/door_session.h"
#include "platform/command_line.h"
#include "platform/line/caller_channel.h"
#include "platform/terminal/console.h"
#include "text/text_helpers.h"

// Every operation works on the line that FossilInit opened. Before that (or
// when it failed) they return at once: the exit handler still calls them for
// an unclaimed line.

namespace {
CallerLine* Line() {
  return Platform().line;
}
}  // namespace

int LineHandleOption() {
  // The first /H<n> argument whose value is a whole non-negative number.
  for (int i = 1; i <= ParamCount(); ++i) {
    PString arg = UpperCase(ParamStr(i));
    if (arg.size() < 3 || arg[0] != '/' || arg[1] != 'H') continue;
    PString value(arg.view().substr(2));
    NumberResult n = TextToNumber(value);
    if (n.ok && n.value >= 0 && value[0] >= '0' && value[0] <= '9') return n.value;
  }
  return -1;
}

bool FossilInit() {
  PlatformDevices& p = Platform();
  if (!p.openLine) return false;
  CallerLine* line = p.openLine(LineHandleOption(), door.commPort);
  if (!line) return false;
  if (!line->Init(door.baudRate)) return false;
  if (door.baudRate <= 38400) door.lastPortStatus = LineControlByte(door.baudRate);
  door.telnetEnabled = door.telnetOption == kTelnetOn ||
                       (door.telnetOption == kTelnetByLine && line->IsSocketLine());
  p.line = TranslatedLine(line, door.telnetEnabled, door.callerUtf8, p.clock);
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
