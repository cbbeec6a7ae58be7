#include "platform/line/line_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process/clock_linux.h"
#include "platform/process/program_end.h"

namespace {

// One wait for room on the line, in ms. Short enough that a hang-up is
// noticed soon, long enough that a slow line costs no processor time.
constexpr int kRoomWaitMs = 250;

}  // namespace

bool DescriptorOpen(int fd) {
  return fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

bool IsSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

short PollNow(int fd, short events) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return POLLNVAL;
  return p.revents;
}

bool DescriptorLine::DataReady() {
  if (gone_ || readFd_ < 0) return false;
  // FIONREAD counts what is waiting on a socket, a pipe and (in raw mode) a
  // terminal, without taking it.
  int waiting = 0;
  return ioctl(readFd_, FIONREAD, &waiting) == 0 && waiting > 0;
}

bool DescriptorLine::ReadByte(std::uint8_t& byte) {
  if (!DataReady()) return false;
  // A byte is waiting, so this read does not block even on a blocking
  // descriptor (the BBS waits while the door runs and reads nothing).
  ssize_t n;
  do {
    n = read(readFd_, &byte, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1;
}

bool DescriptorLine::IsSocketLine() const {
  return readFd_ >= 0 && IsSocket(readFd_);
}

void DescriptorLine::Flush() {
  std::size_t sent = 0;
  long long lastProgress = MonotonicMs();
  while (sent < queue_.size() && !gone_) {
    long n = WriteSome(std::string_view(queue_).substr(sent));
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      lastProgress = MonotonicMs();
      continue;
    }
    if (n < 0) {
      gone_ = true;
      break;
    }
    // No room now. After SIGHUP or SIGTERM nothing waits for room: the
    // program is ending, and a caller who takes no bytes must not hold it up
    // (the BBS kills a door that does not end). What is left is dropped.
    if (EndSignalArrived()) break;
    // Otherwise wait for some, and look again whether the caller is still
    // there.
    pollfd p{writeFd_, POLLOUT, 0};
    poll(&p, 1, kRoomWaitMs);
    if (!FarEndAlive() || MonotonicMs() - lastProgress >= stallLimitMs_) gone_ = true;
  }
  queue_.clear();
}

void DescriptorLine::CloseDescriptors() {
  auto release = [](int fd) {
    if (fd < 0) return;
    if (fd <= 2) {
      int null = open("/dev/null", O_RDWR | O_CLOEXEC);
      if (null >= 0) {
        dup2(null, fd);
        if (null != fd) close(null);
        return;
      }
    }
    close(fd);
  };
  release(readFd_);
  if (writeFd_ != readFd_) release(writeFd_);
  readFd_ = -1;
  writeFd_ = -1;
}

std::unique_ptr<DescriptorLine> MakeHandleLine(int readFd, int writeFd) {
  if (IsSocket(readFd) && IsSocket(writeFd)) return std::make_unique<SocketLine>(readFd, writeFd);
  if (isatty(readFd)) return std::make_unique<TerminalLine>(readFd, writeFd);
  return std::make_unique<PipeLine>(readFd, writeFd);
}
