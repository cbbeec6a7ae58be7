/*
 * Turns the port file into a process-wide table and answers questions about ports from it.
 * LoadPortMap reads the whole text, passes it line by line to ParsePortLine and collects the
 * results in a local list, which replaces the shared table only after the last line has passed.
 * The lookups find their entry through Mapping. A port without an entry gets its /dev/ttyS name,
 * no RTS/CTS and empty messages, so the lookups also work before any load.
 */
#include "platform/line/port_map.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/files/dos_path.h"

namespace {

// The ports of the file last read, and where it lies.
std::vector<PortMapping> gPorts;
// Full path, set together with gPorts and cleared with it. Relative devices are resolved against
// its directory, so the two must come from the same load.
std::string gPortFile;

bool Blank(char c) {
  return c == ' ' || c == '\t';
}

// The line's words, split at spaces and tabs.
std::vector<std::string_view> Words(std::string_view line) {
  // The words are views into the caller's text and must not outlive it.
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && Blank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !Blank(line[i])) ++i;
    // Blanks at the end of a line leave `start` at the line's end, and this test keeps them from
    // adding an empty word. ParsePortLine relies on that when it looks at words[0][0].
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Setting bit 0x20 folds ASCII case: 'C' (0x43) becomes 'c' (0x63). It also makes some punctuation
// equal, such as '@' and '`', so one side should be plain letters, as "com" and "rtscts" are.
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

// "COM<n>" or "COM<n>:" with n 1-255: n - 1; otherwise -1.
int PortNumber(std::string_view word) {
  if (!word.empty() && word.back() == ':') word.remove_suffix(1);
  // Six characters at most leave three digits, so `n` below cannot pass 999 or overflow.
  if (word.size() < 4 || word.size() > 6 || !SameLetters(word.substr(0, 3), "com")) return -1;
  // Refuses COM0 and also COM01.
  if (word[3] == '0') return -1;
  int n = 0;
  for (char c : word.substr(3)) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 255 ? n - 1 : -1;
}

// The pointer leads into gPorts and is good only until the next LoadPortMap or ForgetPortMap.
const PortMapping* Mapping(int commPort) {
  for (const PortMapping& p : gPorts)
    if (p.commPort == commPort) return &p;
  return nullptr;
}

// Keeps the trailing slash, so a relative device can be appended directly: "/bbs/addrex.ports"
// gives "/bbs/".
std::string Directory(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

bool ReadWhole(const std::string& path, std::string& text, int& error) {
  // Opening a directory for reading succeeds on Linux. It is the read below that fails, with
  // EISDIR.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before close, which may change errno.
      error = errno;
      close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // A port file is a few lines; anything this big is not one.
    if (text.size() > (1u << 20)) {
      error = EFBIG;
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

}  // namespace

PortLineKind ParsePortLine(std::string_view line, PortMapping& mapping, std::string& why) {
  std::vector<std::string_view> words = Words(line);
  // Only a first word that begins with '#' makes a comment. In "COM1 /dev/ttyS0 # modem" the '#'
  // is taken as the setting and the line is malformed.
  if (words.empty() || words[0][0] == '#') return PortLineKind::kSkipped;
  int port = PortNumber(words[0]);
  if (port < 0) {
    why = Quoted(words[0]) + " is not a port: write COM1 to COM255";
    return PortLineKind::kMalformed;
  }
  if (words.size() < 2) {
    why = "no device after " + std::string(words[0]);
    return PortLineKind::kMalformed;
  }
  bool rtsCts = false;
  if (words.size() >= 3) {
    if (!SameLetters(words[2], "rtscts")) {
      why = Quoted(words[2]) + " after the device is not rtscts, the one setting there is";
      return PortLineKind::kMalformed;
    }
    rtsCts = true;
  }
  if (words.size() > 3) {
    why = "more than a port, a device and rtscts";
    return PortLineKind::kMalformed;
  }
  // Filled only after every check has passed, so a malformed line leaves the caller's mapping as
  // it was.
  mapping.commPort = port;
  mapping.device = std::string(words[1]);
  mapping.rtsCts = rtsCts;
  return PortLineKind::kMapping;
}

bool LoadPortMap(const std::string& path, std::string& error) {
  // Done before anything can fail, so each failing return leaves no port mapped.
  ForgetPortMap();
  error.clear();
  const std::string file = FullPath(path);
  std::string text;
  int openError = 0;
  if (!ReadWhole(file, text, openError)) {
    if (openError == ENOENT) return true;
    error = file + " cannot be read: " + std::strerror(openError);
    return false;
  }
  std::vector<PortMapping> ports;
  int number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a line end runs to the end of the text; `at` then lies one past it and
    // the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    PortMapping mapping;
    std::string why;
    switch (ParsePortLine(line, mapping, why)) {
      case PortLineKind::kSkipped:
        // Goes on with the while loop. The line has already been counted, so blank lines and
        // comments keep the reported numbers right.
        continue;
      case PortLineKind::kMalformed:
        error = file + " line " + std::to_string(number) + " (" + std::string(line) + "): " + why;
        return false;
      case PortLineKind::kMapping:
        break;
    }
    // Compares port numbers, not spellings, so "com1" and "COM1:" clash.
    for (const PortMapping& earlier : ports)
      if (earlier.commPort == mapping.commPort) {
        error = file + " line " + std::to_string(number) + " (" + std::string(line) + "): COM" +
                std::to_string(mapping.commPort + 1) + " was named on line " +
                std::to_string(earlier.lineNumber) + " already";
        return false;
      }
    mapping.lineNumber = number;
    ports.push_back(mapping);
  }
  gPorts = std::move(ports);
  gPortFile = file;
  return true;
}

void ForgetPortMap() {
  gPorts.clear();
  gPortFile.clear();
}

std::string SerialDevicePath(int commPort) {
  if (const PortMapping* p = Mapping(commPort)) {
    if (!p->device.empty() && p->device[0] == '/') return p->device;
    return Directory(gPortFile) + p->device;
  }
  return commPort < 0 ? "" : "/dev/ttyS" + std::to_string(commPort);
}

bool SerialPortRtsCts(int commPort) {
  const PortMapping* p = Mapping(commPort);
  return p && p->rtsCts;
}

std::string PortMappingSource(int commPort) {
  const PortMapping* p = Mapping(commPort);
  if (!p) return "";
  return gPortFile + " line " + std::to_string(p->lineNumber) + " (COM" +
         std::to_string(commPort + 1) + " " + p->device + (p->rtsCts ? " rtscts" : "") + ")";
}

std::string SerialDeviceProblem(int commPort) {
  if (!Mapping(commPort)) return "";
  const std::string device = SerialDevicePath(commPort);
  struct stat st;
  if (stat(device.c_str(), &st) != 0) {
    // Saved before the strings are built, since that may change errno.
    int error = errno;
    if (error == ENOENT) return PortMappingSource(commPort) + ": " + device + " does not exist";
    return PortMappingSource(commPort) + ": " + device +
           " cannot be looked at: " + std::strerror(error);
  }
  if (!S_ISCHR(st.st_mode))
    return PortMappingSource(commPort) + ": " + device + " is not a terminal";
  return "";
}
