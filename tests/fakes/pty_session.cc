#include "tests/fakes/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "platform/terminal/cp437.h"
#include "tests/fakes/guarded_environment.h"

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

int ColourIndex(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
    return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;
}

int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = value->boolean != 0;
  return 1;
}

// Replies of the emulator (to a status request) go back as typed.
void Reply(const char* bytes, size_t length, void* user) {
  int fd = *static_cast<int*>(user);
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, SetTermProp, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

PtySession::PtySession(const std::string& program, const std::vector<std::string>& args,
                       const std::string& cwd, const std::vector<int>& inheritFds,
                       const std::string& term, const std::vector<std::pair<int, int>>& handOver,
                       int rows)
    : rows_(rows) {
  winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = 80;
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  tcgetattr(slave_, &before_);

  vt_ = vterm_new(rows, 80);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, Reply, &master_);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, &cursorVisible_);
  vterm_screen_reset(screen_, 1);

  // Everything the child needs is made before fork.
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // LINES and COLUMNS would override the terminal's size in terminfo.
  std::vector<std::string> envStrings = GuardedEnvironment({"TERM=", "LINES=", "COLUMNS="});
  envStrings.push_back("TERM=" + term);
  std::vector<char*> envp = EnvironmentPointers(envStrings);
  std::vector<int> keep = inheritFds;
  for (const auto& [from, to] : handOver) keep.push_back(to);
  std::sort(keep.begin(), keep.end());
  std::vector<std::pair<int, int>> moves = handOver;

  // With descriptors handed over, the program runs as a sysop's shell starts
  // it: a job of its own in the foreground of a session that a stand-in for
  // the shell leads. That process passes on the program's process id and,
  // when it ends, its wait status.
  const bool asJob = !handOver.empty();
  int report[2] = {-1, -1};
  if (asJob && pipe2(report, O_CLOEXEC) != 0) return;

  pid_t child = fork();
  if (child != 0) {
    if (!asJob) {
      pid_ = child;
      return;
    }
    leader_ = child;
    close(report[1]);
    report_ = report[0];
    pid_t job = -1;
    if (read(report_, &job, sizeof job) == static_cast<ssize_t>(sizeof job)) pid_ = job;
    return;
  }
  // The child: a new session with the slave as its controlling terminal,
  // every signal as the program would find it under a shell (also when the
  // tests run under nohup or in a shell's background).
  for (int signal = 1; signal < NSIG; ++signal) std::signal(signal, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  setsid();
  ioctl(slave_, TIOCSCTTY, 0);
  if (asJob) {
    pid_t job = fork();
    if (job != 0) {
      // The shell: it outlives a hang-up, so that it can tell how the job
      // ended.
      for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE})
        std::signal(signal, SIG_IGN);
      // Nothing of the test's stays open here (above all not the caller's
      // side of a line), so that every hang-up reaches the program.
      close_range(3, static_cast<unsigned int>(report[1]) - 1, 0);
      close_range(static_cast<unsigned int>(report[1]) + 1, ~0U, 0);
      (void)!write(report[1], &job, sizeof job);
      int status = 0;
      while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
      }
      (void)!write(report[1], &status, sizeof status);
      _exit(0);
    }
    // The job: a process group of its own in the foreground. Where the
    // terminal cannot be given to it, it stays in the shell's group.
    pid_t shellGroup = getpgrp();
    setpgid(0, 0);
    std::signal(SIGTTOU, SIG_IGN);
    if (tcsetpgrp(slave_, getpgrp()) != 0) setpgid(0, shellGroup);
    std::signal(SIGTTOU, SIG_DFL);
  }
  dup2(slave_, 0);
  dup2(slave_, 1);
  dup2(slave_, 2);
  // Every handed-over descriptor is first copied above the numbers in use,
  // so that no move clobbers the source of another.
  for (auto& move : moves) move.first = fcntl(move.first, F_DUPFD, 512);
  for (const auto& [copy, target] : moves) dup2(copy, target);
  unsigned int from = 3;
  for (int fd : keep) {
    if (fd < 3) continue;
    if (static_cast<unsigned int>(fd) > from)
      close_range(from, static_cast<unsigned int>(fd) - 1, 0);
    fcntl(fd, F_SETFD, 0);
    from = static_cast<unsigned int>(fd) + 1;
  }
  close_range(from, ~0U, 0);
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
  execve(program.c_str(), argv.data(), envp.data());
  _exit(127);
}

PtySession::~PtySession() {
  if (pid_ > 0 && exitCode_ < 0) {
    kill(pid_, SIGKILL);
    if (leader_ < 0) waitpid(pid_, nullptr, 0);
  }
  if (leader_ > 0) {
    kill(leader_, SIGKILL);
    waitpid(leader_, nullptr, 0);
  }
  if (report_ >= 0) close(report_);
  if (vt_) vterm_free(vt_);
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void PtySession::Type(std::string_view bytes) {
  Reply(bytes.data(), bytes.size(), &master_);
}

void PtySession::Signal(int signal) {
  if (pid_ > 0 && exitCode_ < 0) kill(pid_, signal);
}

void PtySession::Resize(int rows, int columns) {
  winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

pid_t PtySession::ForegroundGroup() const {
  return tcgetpgrp(master_);
}

void PtySession::StopReading() {
  stalled_ = true;
  // A description of the slave of the test's own, so that the program's
  // descriptors keep their flags.
  int fd = open(ptsname(master_), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  const std::string filler(4096, '.');
  while (write(fd, filler.data(), filler.size()) > 0) {
  }
  close(fd);
}

void PtySession::Pump(int timeoutMs) {
  if (stalled_) {
    poll(nullptr, 0, timeoutMs);
    return;
  }
  pollfd p = {master_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return;
    output_.append(buffer, static_cast<size_t>(n));
    vterm_input_write(vt_, buffer, static_cast<size_t>(n));
  }
}

bool PtySession::WaitForText(std::string_view text, int timeoutMs) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    for (int row = 1; row <= rows_; ++row)
      if (RowText(row).find(text) != std::string::npos) return true;
    if (MsLeft(deadline) == 0) return false;
    Pump(std::min(MsLeft(deadline), 50));
  }
}

bool PtySession::Ended(int& status) {
  if (leader_ < 0) return waitpid(pid_, &status, WNOHANG) == pid_;
  // A job: the shell that leads the session reports how it ended.
  pollfd p = {report_, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  if (read(report_, &status, sizeof status) != static_cast<ssize_t>(sizeof status))
    status = 127 << 8;
  waitpid(leader_, nullptr, 0);
  leader_ = -1;
  return true;
}

int PtySession::WaitForExit(int timeoutMs) {
  if (pid_ <= 0) return -1;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (exitCode_ < 0) {
    int status = 0;
    if (Ended(status)) {
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      endedBySignal_ = WIFSIGNALED(status);
      break;
    }
    if (MsLeft(deadline) == 0) {
      kill(pid_, SIGKILL);
      if (leader_ < 0) waitpid(pid_, nullptr, 0);
      exitCode_ = -2;  // reaped; reported as -1
      break;
    }
    Pump(std::min(MsLeft(deadline), 10));
  }
  // The slave stays open here, so all the program wrote is in the master.
  size_t before;
  do {
    before = output_.size();
    Pump(0);
  } while (output_.size() != before);
  return exitCode_ == -2 ? -1 : exitCode_;
}

std::string PtySession::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= 80; ++column) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    AppendUtf8(cell.chars[0] ? static_cast<char32_t>(cell.chars[0]) : U' ', text);
  }
  return text;
}

int PtySession::Foreground(int column, int row) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return ColourIndex(cell.fg, true);
}

int PtySession::Background(int column, int row) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return ColourIndex(cell.bg, false);
}

bool PtySession::Bold(int column, int row) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return cell.attrs.bold != 0;
}

int PtySession::CursorX() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int PtySession::CursorY() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

termios PtySession::Settings() const {
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}
