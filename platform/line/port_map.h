// addrex.ports: which device serves which COM port. One port a line,
// "COM1 /dev/ttyUSB0", optionally followed by "rtscts"; blank lines and
// lines that begin with "#" are skipped. A port the file does not name is
// /dev/ttyS<n-1>, as without the file.
#pragma once

#include <string>
#include <string_view>

// The file's name, looked for in the directory of the door's configuration.
inline constexpr char kPortFileName[] = "addrex.ports";

// One port of the file.
struct PortMapping {
  int commPort = -1;    // 0-based (COM1 is 0)
  std::string device;   // as written; a relative path is from the file's directory
  bool rtsCts = false;  // "rtscts": RTS/CTS flow control on a port opened here
  int lineNumber = 0;   // 1-based line of the file
};

enum class PortLineKind { kSkipped, kMapping, kMalformed };
// Reads one line of the file (without its line end). kMapping fills
// `mapping` (not its lineNumber); kMalformed sets `why` to what is wrong.
// "COM" is matched in any case; COM1 to COM255; a colon after the number
// ("COM1:", as DOOR.SYS writes it) is allowed.
PortLineKind ParsePortLine(std::string_view line, PortMapping& mapping, std::string& why);

// Reads the file at `path` (relative to the current directory) and keeps
// its ports for SerialDevicePath, replacing what an earlier call kept; the
// file is named by its full path from then on. A missing file maps no port and is
// no error. False, with `error` naming the file, the line and what is
// wrong, when the file cannot be read, a line is malformed or names a port
// a second time; then no port is mapped.
bool LoadPortMap(const std::string& path, std::string& error);
// Maps no port (as before any LoadPortMap).
void ForgetPortMap();

// The device of port `commPort` (0-based): the device addrex.ports names
// (a relative path joined to the file's directory), else /dev/ttyS<commPort>;
// "" for a port below 0 (none). Every open of a port's device and every
// comparison with it goes through here.
std::string SerialDevicePath(int commPort);
// True when addrex.ports gives port `commPort` RTS/CTS flow control.
bool SerialPortRtsCts(int commPort);
// Why the device that addrex.ports names for `commPort` cannot be the port,
// checked without opening it: it is missing, or it is not a character
// device. Empty when it may be, or when the file does not name the port.
// The text names the file, its line and the device.
std::string SerialDeviceProblem(int commPort);
// Where the port's device is named, for messages about it: "addrex.ports
// line 3 (COM1 /dev/ttyUSB0)", or "" for a port the file does not name.
std::string PortMappingSource(int commPort);
