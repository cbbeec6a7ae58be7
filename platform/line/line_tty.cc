// The caller on a terminal: the BBS's pseudo-terminal or a serial device it
// hands over (/H<n>), or the serial device of the drop file's port opened
// here (/dev/ttyS<n>, or what addrex.ports names).
//
// An inherited terminal's open file is shared with the BBS, so O_NONBLOCK
// is never set on it. Writes wait for room with poll(); a terminal may still
// take fewer bytes than poll promised room for and then block for the rest,
// so each write runs under a short interval timer whose SIGALRM (a handler
// without SA_RESTART) makes the write return with what it took.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/line/line_fd.h"
#include "platform/line/line_linux.h"
#include "platform/line/line_rate.h"
#include "platform/process/clock_linux.h"
#include "platform/process/program_end.h"

namespace {

// Longest a single write may block before the timer interrupts it (µs).
constexpr int kWriteGuardUs = 100000;
// Largest single write. A whole screen goes in one call; what the terminal
// cannot take at once it takes as its reader makes room, or the timer ends
// the call with the count taken.
constexpr std::size_t kWriteChunk = 65536;

// SIGALRM's action before Init.
struct sigaction gAlarmBefore = {};

// The write guard's timer only has to interrupt the write. A SIGALRM that
// someone sent (kill, not the timer: the kernel's own signal has SI_KERNEL)
// is passed on to the action that was there before, so it still ends the
// door in order.
void NoteAlarm(int signal, siginfo_t* info, void* context) {
  if (!info || info->si_code == SI_KERNEL) return;
  if (gAlarmBefore.sa_flags & SA_SIGINFO) {
    if (gAlarmBefore.sa_sigaction) gAlarmBefore.sa_sigaction(signal, info, context);
  } else if (gAlarmBefore.sa_handler != SIG_IGN && gAlarmBefore.sa_handler != SIG_DFL) {
    gAlarmBefore.sa_handler(signal);
  }
}

// Runs `call` with the interval timer armed for `us` microseconds.
template <typename Call>
auto UnderTimer(long us, Call call) {
  itimerval arm = {};
  arm.it_value.tv_sec = us / 1000000;
  arm.it_value.tv_usec = us % 1000000;
  setitimer(ITIMER_REAL, &arm, nullptr);
  auto result = call();
  int saved = errno;
  itimerval off = {};
  setitimer(ITIMER_REAL, &off, nullptr);
  errno = saved;
  return result;
}

speed_t SpeedFor(std::uint32_t rate) {
  switch (rate) {
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 230400:
      return B230400;
    case 460800:
      return B460800;
    case 921600:
      return B921600;
    default:
      return B115200;
  }
}

bool SameTerminal(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

int SetAttributes(int fd, int when, const termios& t) {
  int r;
  do {
    r = tcsetattr(fd, when, &t);
  } while (r < 0 && errno == EINTR && when == TCSANOW);
  return r;
}

}  // namespace

struct TerminalLine::Saved {
  int fds[2] = {-1, -1};  // the terminals set up (write side when it differs)
  termios settings[2] = {};
  int count = 0;
  struct sigaction alarm = {};  // SIGALRM's action before Init
};

TerminalLine::TerminalLine(int readFd, int writeFd) : DescriptorLine(readFd, writeFd) {}
TerminalLine::TerminalLine(std::string devicePath, bool rtsCts)
    : DescriptorLine(-1, -1), devicePath_(std::move(devicePath)), rtsCts_(rtsCts) {}
TerminalLine::~TerminalLine() = default;

bool TerminalLine::Init(std::uint32_t rate) {
  if (opened_) return true;
  problem_.clear();
  bool device = !devicePath_.empty();
  if (device) {
    // The lock first: a port that another program holds is not even opened
    // (opening it raises DTR). The BBS that started the door may hold it:
    // it has the port and the call, and hands both over.
    pid_t holder = 0;
    std::string why;
    switch (lock_.Take(LockDirectory(), devicePath_, holder, why)) {
      case PortLockResult::kHeldByOther:
        problem_ = devicePath_ + " is in use: its lock file " + lock_.path() + " holds process " +
                   std::to_string(holder) + ", which did not start the door";
        return false;
      case PortLockResult::kCannotWrite:
        problem_ = "no lock file for " + devicePath_ + " (" + why + "); going on without one";
        break;
      case PortLockResult::kTaken:
      case PortLockResult::kHeldByAncestor:
        break;
    }
    // Opened without waiting for carrier (CLOCAL is not set yet) and not as
    // the controlling terminal; then made blocking like an inherited one.
    int fd = open(devicePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      problem_ = devicePath_ + " cannot be opened: " + std::strerror(errno);
      lock_.Release();
      return false;
    }
    if (!isatty(fd)) {
      close(fd);
      problem_ = devicePath_ + " is not a terminal";
      lock_.Release();
      return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    readFd_ = writeFd_ = fd;
  } else if (!DescriptorOpen(readFd_) || !DescriptorOpen(writeFd_)) {
    return false;
  }

  auto saved = std::make_unique<Saved>();
  int candidates[2] = {readFd_, writeFd_};
  for (int i = 0; i < 2; ++i) {
    int fd = candidates[i];
    if (i == 1 && (fd == readFd_ || !isatty(fd) || SameTerminal(fd, readFd_))) break;
    if (tcgetattr(fd, &saved->settings[saved->count]) != 0) continue;
    saved->fds[saved->count++] = fd;
  }

  // Raw 8N1 at the rate: every byte passes unchanged both ways (no echo, no
  // line editing, no signals, no CR/LF changes, no XON/XOFF), reads return
  // what is there.
  speed_t speed = SpeedFor(LineRateFor(rate));
  for (int i = 0; i < saved->count; ++i) {
    termios t = saved->settings[i];
    cfmakeraw(&t);
    t.c_iflag &= ~(IXOFF | IXANY);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
    t.c_cflag |= CS8 | CREAD;
    // A device opened here ignores the modem lines for open and read (the
    // carrier is watched through TIOCMGET) and never hangs up on close.
    if (device) t.c_cflag = (t.c_cflag | CLOCAL) & ~HUPCL;
    // A modem held at a fixed rate above the caller's connect rate stops
    // the door with CTS; otherwise the flow control stays as it was.
    if (device && rtsCts_) t.c_cflag |= CRTSCTS;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    SetAttributes(saved->fds[i], TCSANOW, t);
  }

  int bits = 0;
  hasModemLines_ = ioctl(readFd_, TIOCMGET, &bits) == 0;

  struct sigaction onAlarm = {};
  onAlarm.sa_sigaction = NoteAlarm;
  onAlarm.sa_flags = SA_SIGINFO;
  sigemptyset(&onAlarm.sa_mask);
  sigaction(SIGALRM, &onAlarm, &saved->alarm);
  gAlarmBefore = saved->alarm;

  saved_ = std::move(saved);
  opened_ = true;
  gone_ = false;
  return true;
}

void TerminalLine::WaitForReader() {
  if (gone_ || EndSignalArrived() || !ControllingTerminalOfOwnSession(writeFd_) ||
      !CarrierPresent())
    return;
  // A BBS that pumps the door's pseudo-terminal to the caller may stop at
  // once when the door ends, leaving unread what the door wrote last (the
  // last clear and reset, cut inside an escape sequence). Linux keeps no
  // count of that for the door's side: TIOCOUTQ reports 0 on a
  // pseudo-terminal and tcdrain returns at once. What it does give is a
  // wake-up of the door's side's writers each time the other side reads
  // while no more than 128 bytes wait: edge-triggered, one event a read. So
  // the door waits while the reads go on, until none has come for
  // kReaderQuietMs (and a serial device's TIOCOUTQ is empty), at most
  // kReaderWaitMs in all.
  int poller = epoll_create1(EPOLL_CLOEXEC);
  if (poller < 0) return;
  epoll_event interest = {};
  interest.events = EPOLLOUT | EPOLLET;
  if (epoll_ctl(poller, EPOLL_CTL_ADD, writeFd_, &interest) == 0) {
    epoll_event event;
    epoll_wait(poller, &event, 1, 0);  // the state on adding it, not a read
    long long end = MonotonicMs() + kReaderWaitMs;
    for (;;) {
      long long left = end - MonotonicMs();
      if (left <= 0 || EndSignalArrived()) break;
      int got = epoll_wait(poller, &event, 1,
                           static_cast<int>(left < kReaderQuietMs ? left : kReaderQuietMs));
      if (got > 0 || (got < 0 && errno == EINTR)) continue;
      int queued = 0;
      if (got < 0 || ioctl(writeFd_, TIOCOUTQ, &queued) != 0 || queued == 0) break;
    }
  }
  close(poller);
}

void TerminalLine::Deinit() {
  queue_.clear();
  if (!opened_) return;
  WaitForReader();
  bool device = !devicePath_.empty();
  for (int i = 0; i < saved_->count; ++i) {
    termios t = saved_->settings[i];
    // Closing the device opened here must not drop DTR.
    if (device) t.c_cflag &= ~HUPCL;
    // What is still in the device's output buffer goes out at the old rate
    // first; a line stalled by flow control is not waited for forever.
    if (UnderTimer(static_cast<long>(kStallLimitMs) * 1000,
                   [&] { return SetAttributes(saved_->fds[i], TCSADRAIN, t); }) != 0)
      SetAttributes(saved_->fds[i], TCSANOW, t);
  }
  sigaction(SIGALRM, &saved_->alarm, nullptr);
  if (device) {
    close(readFd_);
    readFd_ = writeFd_ = -1;
    lock_.Release();
  } else {
    CloseDescriptors();
  }
  saved_.reset();
  opened_ = false;
}

bool TerminalLine::CarrierPresent() {
  if (gone_ || readFd_ < 0) return false;
  // A pseudo-terminal whose other side has closed, or a terminal that has
  // been hung up, reports POLLHUP.
  if (PollNow(readFd_, POLLIN) & (POLLHUP | POLLERR | POLLNVAL)) return false;
  if (hasModemLines_) {
    int bits = 0;
    if (ioctl(readFd_, TIOCMGET, &bits) == 0) return (bits & TIOCM_CD) != 0;
  }
  return true;
}

void TerminalLine::DropCall() {
  if (readFd_ < 0) return;
  if (hasModemLines_) {
    int dtr = TIOCM_DTR;
    ioctl(readFd_, TIOCMBIC, &dtr);  // the modem hangs up
  }
  gone_ = true;
}

void TerminalLine::Purge() {
  queue_.clear();
  // The device's own output queue too (on a pseudo-terminal: what the BBS
  // has not read yet of a caller who has gone).
  if (writeFd_ >= 0 && isatty(writeFd_)) tcflush(writeFd_, TCOFLUSH);
}

long TerminalLine::WriteSome(std::string_view bytes) {
  short revents = PollNow(writeFd_, POLLOUT);
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) return -1;
  if (!(revents & POLLOUT)) return 0;
  std::size_t n = bytes.size() < kWriteChunk ? bytes.size() : kWriteChunk;
  ssize_t written = UnderTimer(kWriteGuardUs, [&] { return write(writeFd_, bytes.data(), n); });
  if (written >= 0) return written;
  if (errno == EINTR || errno == EAGAIN) return 0;
  return -1;  // EIO: the other side of the pseudo-terminal has gone
}
