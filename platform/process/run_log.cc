#include "platform/process/run_log.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <syslog.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "platform/devices.h"
#include "platform/files/dos_path.h"
#include "platform/line/line_linux.h"
#include "platform/process/clock_linux.h"
#include "platform/process/door_log.h"
#include "platform/terminal/cp437.h"

namespace {

// A datagram socket connected to the system log's socket at `path`, or -1.
int ConnectSystemLog(const char* path) {
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && fd <= STDERR_FILENO) {
    // Kept for the run: never at a standard descriptor that the BBS left
    // closed, where a report to standard error would land in it.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    fd = moved;
  }
  if (fd < 0) return -1;
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  // Connected, so that poll() reports when the log's queue has room again.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends one line on the connected socket `fd`; false when the log is no
// longer there (restarted since the socket was connected).
bool SendOn(int fd, int priority, const std::string& line) {
  char stamp[32] = "";
  std::time_t now = std::time(nullptr);
  std::tm local = {};
  if (localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
  std::string datagram = "<" + std::to_string(LOG_USER | priority) + ">" + stamp + " addrex[" +
                         std::to_string(getpid()) + "]: " + line;
  // A full queue (many doors ending at once, the log's queue holds few
  // datagrams) is tried again as it empties, for a short bounded time.
  const long long giveUpAt = MonotonicMs() + kSystemLogPatienceMs;
  for (;;) {
    if (send(fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return true;
    if (errno == ECONNREFUSED || errno == ENOTCONN) return false;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return true;
    long long left = giveUpAt - MonotonicMs();
    if (left <= 0) return true;
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(left));
  }
}

// The run's start and end lines go on one socket, connected at the first
// line; a log that has gone since (restarted) is connected to again once. A
// machine without a system log is not asked again in the same run.
int gSystemLog = -1;
bool gNoSystemLog = false;

void WriteSystemLog(int priority, const std::string& line) {
  for (int attempt = 0; attempt < 2 && !gNoSystemLog; ++attempt) {
    if (gSystemLog < 0) gSystemLog = ConnectSystemLog("/dev/log");
    if (gSystemLog < 0) gNoSystemLog = attempt == 0;
    if (gSystemLog < 0 || SendOn(gSystemLog, priority, line)) return;
    close(gSystemLog);
    gSystemLog = -1;
  }
}

SystemLogWriter gWriter = WriteSystemLog;
int gErrorFd = STDERR_FILENO;
int gCallerFds[2] = {-1, -1};
std::string gReason;
std::string gDetail;
std::string (*gPendingStart)() = nullptr;
bool gStarted = false;
bool gEnded = false;

// The same open file (or the same file through another open), or the same
// terminal device opened twice.
bool SameFile(int a, int b) {
  struct stat sa, sb;
  if (a < 0 || b < 0 || fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
  return S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

// A socket, or a terminal that the BBS made the controlling terminal of a
// session that the door leads (forkpty, telnetd, socat's pty,setsid,ctty).
// A sysop's terminal is the controlling terminal of the shell's session.
bool IsCallersConnection(int fd, const struct stat& st) {
  return S_ISSOCK(st.st_mode) || ControllingTerminalOfOwnSession(fd);
}

bool StandardErrorIsFree() {
  struct stat st;
  if (fstat(gErrorFd, &st) != 0) return false;
  // Started on the caller's connection as standard input, output and error
  // (inetd, socat): standard error is the caller's line whether or not the
  // door chose one, or could.
  for (int fd : {STDIN_FILENO, STDOUT_FILENO})
    if (SameFile(gErrorFd, fd) && IsCallersConnection(gErrorFd, st)) return false;
  for (int fd : gCallerFds) {
    // A regular file (standard output and error to one log file) is no
    // caller's connection, whatever /H0 made of standard output.
    if (SameFile(gErrorFd, fd) && !S_ISREG(st.st_mode)) return false;
    // /dev/tty stands for the controlling terminal, which may be the caller's.
    if (S_ISCHR(st.st_mode) && st.st_rdev == makedev(5, 0) && fd >= 0 && isatty(fd)) return false;
  }
  // The sysop's terminal shows the message on the local screen already; a raw
  // line written into it would also spoil the presented picture.
  if (Platform().terminal && isatty(gErrorFd) && SameFile(gErrorFd, STDOUT_FILENO)) return false;
  return true;
}

// Standard error is shared with the BBS, so its flags stay as they are: a
// reader that takes nothing (a full pipe) loses the line after a short wait
// instead of holding the door. A line of a few hundred bytes fits whenever
// poll reports room.
void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 100) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return;
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The caller's line is one that the BBS handed over and watches: a socket, a
// pipe or a pseudo-terminal (its slaves' majors), not a serial device.
bool LineFromTheBbs() {
  struct stat st;
  if (gCallerFds[0] < 0 || fstat(gCallerFds[0], &st) != 0) return false;
  if (S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode)) return true;
  unsigned int device = major(st.st_rdev);
  return S_ISCHR(st.st_mode) && ((device >= 136 && device <= 143) || device == 3);
}

// The length of the UTF-8 character at `text[i]`, or 0 when the bytes there
// are not one (a stray continuation, an overlong form, a surrogate, past
// U+10FFFF, cut short). `code` is its code point.
std::size_t Utf8Length(std::string_view text, std::size_t i, char32_t& code) {
  const auto byte = [&text](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
  std::uint8_t lead = byte(i);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || i + length > text.size()) return 0;
  code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string LogSafeText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::uint8_t byte = static_cast<std::uint8_t>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    char32_t code = 0;
    std::size_t length = byte >= 0x80 ? Utf8Length(text, i, code) : 0;
    if (length != 0 && code > 0x9F) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
    ++i;
  }
  return out;
}

std::string PlainLine(const PString& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint8_t byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x20 || byte == 0x7F) continue;  // ESC, bell, line ends: not plain
    if (byte < 0x80)
      out += static_cast<char>(byte);
    else
      AppendCp437Utf8(byte, out);
  }
  return out;
}

void RunLogCallerLine(int readFd, int writeFd) {
  gCallerFds[0] = readFd;
  gCallerFds[1] = writeFd;
}

void RunLogStart(const std::string& text) {
  gStarted = true;
  gWriter(LOG_INFO, "start: " + text);
  AppendDoorLog("start: " + text);
}

void RunLogPendingStart(std::string (*compose)()) {
  gPendingStart = compose;
}

void RunLogStartIfPending() {
  if (gStarted || !gPendingStart) return;
  RunLogStart(gPendingStart());
}

void RunLogEndMessage(const PString& text) {
  std::string line = PlainLine(text);
  if (line.empty()) return;
  // A file that could not be opened because a directory on its way could not
  // be listed: the message alone would send the sysop looking for a file
  // that is there.
  std::string detail = gDetail;
  if (!UnreadableDirectory().empty())
    detail += (detail.empty() ? "" : "; ") + UnreadableDirectory();
  if (!detail.empty()) line += " (" + detail + ")";
  gDetail.clear();
  gReason = line;
  if (StandardErrorIsFree()) WriteAll(gErrorFd, "addrex: " + line + "\n");
}

void RunLogNotice(const std::string& text) {
  if (StandardErrorIsFree()) WriteAll(gErrorFd, "addrex: " + text + "\n");
  gWriter(LOG_WARNING, "note: " + text);
  AppendDoorLog("note: " + text);
}

void RunLogEndReason(const std::string& text) {
  gReason = text;
}

void RunLogEndDetail(const std::string& text) {
  gDetail = LogSafeText(text);
}

void RunLogEndSignal(int signal, bool terminalHungUp) {
  if (!gReason.empty()) return;
  if (signal == SIGHUP && terminalHungUp)
    gReason = "signal 1 (the door's controlling terminal hung up)";
  else if (signal == SIGHUP && LineFromTheBbs())
    gReason =
        "the BBS ended the door (SIGHUP with the caller's line still open: its caller hung up, or "
        "it stopped the door)";
  else
    gReason = "signal " + std::to_string(signal);
}

void RunLogEnd(int code) {
  // The help screen and --help are no run: they leave nothing in the log.
  if (gEnded || (!gStarted && gReason.empty())) return;
  gEnded = true;
  std::string reason = gReason;
  if (reason.empty())
    reason = code == 0    ? "normal end"
             : code > 128 ? "signal " + std::to_string(code - 128)
                          : "ended";
  std::string line = "end: " + reason + ", exit code " + std::to_string(code);
  gWriter(code == 0 ? LOG_INFO : LOG_ERR, line);
  AppendDoorLog(line);
}

void SendSystemLogLine(const char* socketPath, int priority, const std::string& line) {
  int fd = ConnectSystemLog(socketPath);
  if (fd < 0) return;
  SendOn(fd, priority, line);
  close(fd);
}

void SetRunLogForTest(SystemLogWriter writer, int errorFd) {
  gWriter = writer ? writer : WriteSystemLog;
  gErrorFd = errorFd;
  gCallerFds[0] = gCallerFds[1] = -1;
  gReason.clear();
  gDetail.clear();
  gPendingStart = nullptr;
  gStarted = false;
  gEnded = false;
  SetDoorLogPathForTest("");
}
