#include "platform/terminal/local_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <deque>
#include <string>

#include "platform/process/clock_linux.h"
#include "platform/process/program_end.h"
#include "platform/process/wait_signals.h"
#include "platform/terminal/terminfo.h"

namespace {

// A lone ESC is the Esc key when no further byte follows within this time.
constexpr long long kEscapeWaitMs = 50;

// Longest wait for the terminal to take more of the last frame and the
// farewell at the end or at a stop (ms); a terminal that takes nothing for
// this long is left as it is.
constexpr int kDrainWaitMs = 1000;

// Terminal settings as they were before raw mode, one entry per device (the
// keyboard and the screen are usually the same terminal).
struct SavedMode {
  dev_t device;
  int fd;
  termios mode;
  termios raw;
};
std::vector<SavedMode> gSavedModes;

volatile std::sig_atomic_t gResized = 0;

void NoteResize(int) {
  gResized = 1;
  NoteSignalForWait();  // the next wait ends at once, so the screen is redrawn
}

// Raw mode: no echo, no line editing, no signals or flow control from keys
// (Ctrl-C is the key 3, Ctrl-S the key 19), bytes as soon as they come.
// Output processing is left as it was.
bool EnterRawMode(int fd) {
  struct stat st;
  termios mode;
  if (fstat(fd, &st) != 0 || tcgetattr(fd, &mode) != 0) return false;
  for (const SavedMode& saved : gSavedModes)
    if (saved.device == st.st_rdev) return true;
  termios raw = mode;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return false;
  gSavedModes.push_back({st.st_rdev, fd, mode, raw});
  return true;
}

// While the job is stopped the shell has the terminal as it was.
void SuspendModes() {
  for (const SavedMode& saved : gSavedModes) tcsetattr(saved.fd, TCSANOW, &saved.mode);
}

// Back from a stop: the shell may have changed the settings; raw mode again.
void ResumeModes() {
  for (const SavedMode& saved : gSavedModes) tcsetattr(saved.fd, TCSANOW, &saved.raw);
}

void RestoreModes() {
  SuspendModes();
  gSavedModes.clear();
}

TerminalSize SizeOf(int fd) {
  winsize ws = {};
  TerminalSize size;
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    size.columns = ws.ws_col;
    size.rows = ws.ws_row;
  }
  return size;
}

// A description of the terminal on `fd` of the door's own, opened again by
// name, non-blocking. The description behind `fd` is shared with the shell
// that started the door, so its flags are left alone; this one may be
// non-blocking, and a terminal that takes no output (a stalled ssh session,
// a full pseudo-terminal) then never holds the door in a write. -1 when the
// terminal cannot be opened again.
int OpenOwnDescription(int fd) {
  struct stat want;
  if (fstat(fd, &want) != 0) return -1;
  std::string byDescriptor = "/proc/self/fd/" + std::to_string(fd);
  const char* byName = ttyname(fd);
  for (const char* path : {byDescriptor.c_str(), byName}) {
    if (!path) continue;
    int own = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (own < 0) continue;
    struct stat got;
    if (fstat(own, &got) == 0 && S_ISCHR(got.st_mode) && got.st_rdev == want.st_rdev) return own;
    close(own);
  }
  return -1;
}

// The presenter on a terminal. Writes never block: the bytes of a frame wait
// in `pending_` while the terminal takes none, frames are skipped meanwhile
// (the screen model holds the truth), and once the terminal has taken them
// the next frame is drawn from there. At most one frame's bytes wait.
class LinuxTerminal : public Terminal {
 public:
  // `fd` is the terminal as inherited; `own` its own non-blocking
  // description, or -1 when there is none (then each write waits for room
  // with poll first).
  LinuxTerminal(int fd, int own, const TerminalCodes& codes)
      : fd_(own >= 0 ? own : fd), own_(own), codes_(codes), size_(SizeOf(fd)) {}
  ~LinuxTerminal() override {
    if (own_ >= 0) close(own_);
  }

  void Present(const ScreenModel& screen) override {
    if (restored_ || suspended_) return;
    if (gResized) {
      gResized = 0;
      TerminalSize size = SizeOf(fd_);
      if (size.columns != size_.columns || size.rows != size_.rows) {
        size_ = size;
        haveLast_ = false;  // the terminal may have moved or dropped cells
      }
    }
    SendPending();
    if (!pending_.empty()) return;  // still taking the last frame: skip this one
    if (haveLast_ && screen.Generation() == generation_ && bells_ == 0) return;
    PresentedFrame frame = ViewOf(FrameOf(screen), size_);
    pending_ = FrameUpdate(haveLast_ ? &last_ : nullptr, frame, size_, codes_);
    for (int i = 0; i < bells_; ++i) pending_ += codes_.bell;
    bells_ = 0;
    last_ = frame;
    haveLast_ = true;
    generation_ = screen.Generation();
    SendPending();
  }

  // Bells that come while the terminal takes nothing ring once it does, a
  // few at most.
  void Bell() override {
    if (bells_ < kMostBells) ++bells_;
  }

  // Visibility is in the screen model; the shape itself is not shown.
  void SetCursorShape(int, int) override {}

  void Restore(const ScreenModel& screen) override {
    if (restored_) return;
    if (!suspended_) Leave(screen);
    restored_ = true;
    RestoreModes();
  }

  // The own description is closed too: its number is free again.
  void Release() override {
    if (restored_) return;
    restored_ = true;
    RestoreModes();
    if (own_ >= 0) close(own_);
    own_ = -1;
  }

  void Suspend(const ScreenModel& screen) override {
    if (restored_ || suspended_) return;
    Leave(screen);
    suspended_ = true;
    SuspendModes();
  }

  // A frame's bytes wait for a stalled terminal: try again in a while, so
  // the screen catches up soon after the terminal takes output again.
  int DueInMs() const override {
    return pending_.empty() || quiet_ || suspended_ || restored_ ? -1 : kRetryMs;
  }

  void Resume() override {
    if (restored_) return;
    ResumeModes();
    suspended_ = false;
    haveLast_ = false;  // the shell has used the screen: draw it all
    pending_.clear();
    quiet_ = false;
  }

 private:
  static constexpr int kMostBells = 3;
  static constexpr int kRetryMs = 250;

  // The last frame and the farewell, waiting a little for a terminal that is
  // slow to take them; nothing of them is left for later.
  void Leave(const ScreenModel& screen) {
    for (int round = 0; round < 2 && !quiet_; ++round) {
      Present(screen);  // a frame skipped while the terminal was full is drawn now
      if (!Drain()) break;
    }
    if (haveLast_ && pending_.empty() && !quiet_) {
      pending_ = FarewellUpdate(last_, size_, codes_);
      Drain();
    }
    pending_.clear();
  }

  // Hands the terminal what it takes now, without waiting. A terminal that
  // has gone (EIO, a hang-up) makes the presenter quiet; the door goes on
  // headless.
  void SendPending() {
    std::size_t done = 0;
    while (done < pending_.size() && !quiet_) {
      if (own_ < 0) {
        // The shared description blocks: write only when there is room.
        pollfd p = {fd_, POLLOUT, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLOUT)) break;
      }
      ssize_t n = write(fd_, pending_.data() + done, pending_.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        break;
      } else {
        quiet_ = true;
      }
    }
    if (quiet_)
      pending_.clear();
    else
      pending_.erase(0, done);
  }

  // Sends what is pending, waiting for room while the terminal keeps taking
  // bytes; false when it took nothing for kDrainWaitMs or an end signal came.
  bool Drain() {
    for (;;) {
      SendPending();
      if (pending_.empty() || quiet_) return !quiet_;
      pollfd p = {fd_, POLLOUT, 0};
      int ready = poll(&p, 1, kDrainWaitMs);
      if (ready == 0 || (ready < 0 && (errno != EINTR || EndSignalArrived()))) return false;
    }
  }

  int fd_;
  int own_;
  TerminalCodes codes_;
  TerminalSize size_;
  PresentedFrame last_;  // what the terminal shows once `pending_` is out
  bool haveLast_ = false;
  std::uint64_t generation_ = 0;
  std::string pending_;
  int bells_ = 0;
  bool quiet_ = false;
  bool suspended_ = false;
  bool restored_ = false;
};

class LinuxKeyboard : public Keyboard {
 public:
  LinuxKeyboard(int fd, const std::vector<KeySequence>& sequences) : fd_(fd), decoder_(sequences) {}

  bool KeyWaiting() override {
    if (!keys_.empty()) return true;
    if (!ended_) ReadAvailable();
    if (decoder_.Pending() && (ended_ || MonotonicMs() - lastByteMs_ >= kEscapeWaitMs))
      decoder_.Flush(keys_);
    return !keys_.empty();
  }

  std::uint8_t ReadKeyCode() override {
    while (!KeyWaiting()) {
      if (ended_) return 13;  // unreachable when called as documented
      pollfd p = {fd_, POLLIN, 0};
      poll(&p, 1, static_cast<int>(kEscapeWaitMs));
    }
    std::uint8_t key = static_cast<std::uint8_t>(keys_[0]);
    keys_.erase(0, 1);
    return key;
  }

  // After the end of input there is nothing to wait for: a hung-up
  // descriptor would wake every poll at once.
  int PollFd() const override { return ended_ ? -1 : fd_; }

  // Keys already decoded are due now; a lone Esc (or the start of a
  // sequence) once kEscapeWaitMs have passed without a further byte.
  int DueInMs() const override {
    if (!keys_.empty()) return 0;
    if (!decoder_.Pending()) return -1;
    long long left = ended_ ? 0 : kEscapeWaitMs - (MonotonicMs() - lastByteMs_);
    return left < 0 ? 0 : static_cast<int>(left);
  }

  void Restore() override { RestoreModes(); }
  void Suspend() override { SuspendModes(); }
  void Resume() override { ResumeModes(); }

 private:
  void ReadAvailable() {
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    if (p.revents & POLLIN) {
      char buffer[256];
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), keys_);
        lastByteMs_ = MonotonicMs();
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        ended_ = true;
      }
    } else if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      ended_ = true;
    }
  }

  int fd_;
  KeyDecoder decoder_;
  std::string keys_;
  bool ended_ = false;
  long long lastByteMs_ = 0;
};

}  // namespace

TerminalCodes TerminalCodesOf(int fd) {
  if (!LoadTerminfo(fd)) return Ecma48Codes(16);
  int colours = TerminfoNumber("colors");
  TerminalCodes codes = Ecma48Codes(colours);
  auto take = [](std::string& field, const char* name) {
    std::string value = TerminfoString(name);
    if (!value.empty()) field = value;
  };
  take(codes.cursorAddress, "cup");
  take(codes.clearScreen, "clear");
  take(codes.resetAttributes, "sgr0");
  take(codes.bold, "bold");
  codes.blink = TerminfoString("blink");
  take(codes.hideCursor, "civis");
  take(codes.showCursor, "cnorm");
  take(codes.bell, "bel");
  take(codes.clearToLineEnd, "el");
  codes.autoMarginsOff = TerminfoString("rmam");
  codes.autoMarginsOn = TerminfoString("smam");
  codes.lastCellScrolls = TerminfoFlag("am") && !TerminfoFlag("xenl");
  std::string setaf = TerminfoString("setaf");
  std::string setab = TerminfoString("setab");
  if (!setaf.empty() && !setab.empty()) {
    for (int pc = 0; pc < 16; ++pc) {
      int ansi = AnsiColourOf(pc);
      codes.foreground[pc] = TerminfoExpand(setaf, codes.brightByBold ? ansi & 7 : ansi);
    }
    for (int pc = 0; pc < 8; ++pc) codes.background[pc] = TerminfoExpand(setab, AnsiColourOf(pc));
  }
  return codes;
}

std::vector<KeySequence> KeySequencesOf(int fd) {
  std::vector<KeySequence> sequences;
  if (!LoadTerminfo(fd)) return sequences;
  static const struct {
    const char* name;
    std::uint8_t scanCode;
  } kKeys[] = {
      {"kf1", ScanCode::kF1},       {"kf2", ScanCode::kF1 + 1},    {"kf3", ScanCode::kF1 + 2},
      {"kf4", ScanCode::kF1 + 3},   {"kf5", ScanCode::kF1 + 4},    {"kf6", ScanCode::kF1 + 5},
      {"kf7", ScanCode::kF1 + 6},   {"kf8", ScanCode::kF1 + 7},    {"kf9", ScanCode::kF1 + 8},
      {"kf10", ScanCode::kF1 + 9},  {"kf11", ScanCode::kF11},      {"kf12", ScanCode::kF12},
      {"khome", ScanCode::kHome},   {"kend", ScanCode::kEnd},      {"kpp", ScanCode::kPageUp},
      {"knp", ScanCode::kPageDown}, {"kich1", ScanCode::kInsert},  {"kdch1", ScanCode::kDelete},
      {"kcuu1", ScanCode::kUp},     {"kcud1", ScanCode::kDown},    {"kcub1", ScanCode::kLeft},
      {"kcuf1", ScanCode::kRight},  {"kcbt", ScanCode::kShiftTab},
  };
  for (const auto& key : kKeys) {
    std::string bytes = TerminfoString(key.name);
    if (!bytes.empty()) sequences.push_back({bytes, key.scanCode});
  }
  return sequences;
}

std::unique_ptr<Terminal> MakeLinuxTerminal(int fd, const TerminalCodes& codes) {
  if (!isatty(fd)) return nullptr;
  // Raw mode is set and put back through the own description too, so that
  // the terminal is restored even when descriptor `fd` is pointed elsewhere
  // before the end (/H1 names standard output as the caller's line).
  int own = OpenOwnDescription(fd);
  if (!EnterRawMode(own >= 0 ? own : fd)) {
    if (own >= 0) close(own);
    return nullptr;
  }
  struct sigaction action = {};
  action.sa_handler = NoteResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
  return std::make_unique<LinuxTerminal>(fd, own, codes);
}

std::unique_ptr<Keyboard> MakeLinuxKeyboard(int fd, const std::vector<KeySequence>& sequences) {
  if (!isatty(fd) || !EnterRawMode(fd)) return nullptr;
  return std::make_unique<LinuxKeyboard>(fd, sequences);
}

namespace {

// A terminal that cannot address its cursor (TERM=dumb) cannot show the
// screen; the door is headless there, as when the output is no terminal.
std::unique_ptr<Terminal> OpenPresenterOnStandardOutput() {
  if (!isatty(STDOUT_FILENO)) return nullptr;
  if (LoadTerminfo(STDOUT_FILENO) && TerminfoString("cup").empty()) return nullptr;
  return MakeLinuxTerminal(STDOUT_FILENO, TerminalCodesOf(STDOUT_FILENO));
}

}  // namespace

Terminal* OpenLocalTerminal() {
  static std::unique_ptr<Terminal> terminal = OpenPresenterOnStandardOutput();
  return terminal.get();
}

Keyboard* OpenLocalKeyboard() {
  static std::unique_ptr<Keyboard> keyboard =
      isatty(STDIN_FILENO) ? MakeLinuxKeyboard(STDIN_FILENO, KeySequencesOf(STDIN_FILENO))
                           : nullptr;
  return keyboard.get();
}
