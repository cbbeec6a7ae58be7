#include "platform/terminal/local_terminal.h"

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

#include "platform/terminal/terminfo.h"
#include "platform/wait_signals.h"

namespace {

// A lone ESC is the Esc key when no further byte follows within this time.
constexpr long long kEscapeWaitMs = 50;

// Terminal settings as they were before raw mode, one entry per device (the
// keyboard and the screen are usually the same terminal).
struct SavedMode {
  dev_t device;
  int fd;
  termios mode;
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
  gSavedModes.push_back({st.st_rdev, fd, mode});
  return true;
}

void RestoreModes() {
  for (const SavedMode& saved : gSavedModes) tcsetattr(saved.fd, TCSANOW, &saved.mode);
  gSavedModes.clear();
}

long long NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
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

class LinuxTerminal : public Terminal {
 public:
  LinuxTerminal(int fd, const TerminalCodes& codes) : fd_(fd), codes_(codes), size_(SizeOf(fd)) {}

  void Present(const ScreenModel& screen) override {
    if (restored_) return;
    if (gResized) {
      gResized = 0;
      TerminalSize size = SizeOf(fd_);
      if (size.columns != size_.columns || size.rows != size_.rows) {
        size_ = size;
        haveLast_ = false;  // the terminal may have moved or dropped cells
      }
    }
    if (haveLast_ && screen.Generation() == generation_ && bells_.empty()) return;
    PresentedFrame frame = FrameOf(screen);
    std::string bytes = FrameUpdate(haveLast_ ? &last_ : nullptr, frame, size_, codes_);
    bytes += bells_;
    bells_.clear();
    Send(bytes);
    last_ = frame;
    haveLast_ = true;
    generation_ = screen.Generation();
  }

  void Bell() override { bells_ += codes_.bell; }

  // Visibility is in the screen model; the shape itself is not shown.
  void SetCursorShape(int, int) override {}

  void Restore(const ScreenModel& screen) override {
    if (restored_) return;
    Present(screen);
    Send(FarewellUpdate(last_, size_, codes_));
    restored_ = true;
    RestoreModes();
  }

 private:
  // One write per update. A terminal that has gone (EIO, a hang-up) makes the
  // presenter quiet; the door goes on headless.
  void Send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size() && !quiet_) {
      ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        pollfd p = {fd_, POLLOUT, 0};
        if (poll(&p, 1, 1000) <= 0) quiet_ = true;
      } else {
        quiet_ = true;
      }
    }
  }

  int fd_;
  TerminalCodes codes_;
  TerminalSize size_;
  PresentedFrame last_;
  bool haveLast_ = false;
  std::uint64_t generation_ = 0;
  std::string bells_;
  bool quiet_ = false;
  bool restored_ = false;
};

class LinuxKeyboard : public Keyboard {
 public:
  LinuxKeyboard(int fd, const std::vector<KeySequence>& sequences) : fd_(fd), decoder_(sequences) {}

  bool KeyWaiting() override {
    if (!keys_.empty()) return true;
    if (!ended_) ReadAvailable();
    if (decoder_.Pending() && (ended_ || NowMs() - lastByteMs_ >= kEscapeWaitMs))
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
    long long left = ended_ ? 0 : kEscapeWaitMs - (NowMs() - lastByteMs_);
    return left < 0 ? 0 : static_cast<int>(left);
  }

  void Restore() override { RestoreModes(); }

 private:
  void ReadAvailable() {
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    if (p.revents & POLLIN) {
      char buffer[256];
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), keys_);
        lastByteMs_ = NowMs();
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
  if (!isatty(fd) || !EnterRawMode(fd)) return nullptr;
  struct sigaction action = {};
  action.sa_handler = NoteResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
  return std::make_unique<LinuxTerminal>(fd, codes);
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
