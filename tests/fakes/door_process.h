// The built door as a child process, started the way a BBS starts it: in a
// node directory, with the caller's line handed over either as descriptor 3
// (/H3) or as standard input and output (/H0). Everything else is /dev/null.
// The serial-device guard is preloaded (guarded_environment.h).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fakes/guarded_environment.h"

// True when process `pid`, running the door (not a child of the test still
// between fork and exec), has `path` open.
inline bool DoorHasOpen(pid_t pid, const std::string& path) {
  std::error_code error;
  const std::string proc = "/proc/" + std::to_string(pid);
  if (Emulator()) {
    // Every program of the target runs as the emulator, this test too: the
    // door is the one that the emulator was given the door's program to run.
    std::ifstream in(proc + "/cmdline", std::ios::binary);
    std::string emulator, program;
    std::getline(in, emulator, '\0');
    std::getline(in, program, '\0');
    if (program != ADDREX_PROGRAM) return false;
  } else if (std::filesystem::read_symlink(proc + "/exe", error) !=
             std::filesystem::canonical(ADDREX_BINARY, error)) {
    return false;
  }
  for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd", error)) {
    std::error_code readError;
    if (std::filesystem::read_symlink(entry.path(), readError) == path) return true;
  }
  return false;
}

// Waits until the door `pid` has `path` open (true), or `guardMs` passes.
inline bool WaitUntilDoorHasOpen(pid_t pid, const std::string& path, int guardMs = 20000) {
  for (int waited = 0; !DoorHasOpen(pid, path); waited += 10) {
    if (waited >= guardMs) return false;
    usleep(10000);
  }
  return true;
}

class DoorProcess {
 public:
  // kControllingTerminal: as kStandardIo, and the line (a terminal) is the
  // door's controlling terminal in a session of its own, as a BBS that runs
  // the door on the caller's pseudo-terminal starts it. kStandardInput: the
  // line is standard input only; standard output goes where standard error
  // does (`>log 2>&1`).
  enum class LineAs { kDescriptor3, kStandardIo, kControllingTerminal, kStandardInput };

  // `errorFd` >= 0 becomes the door's standard error (else /dev/null).
  // `lineOut` >= 0 with kStandardIo: standard output is that descriptor
  // instead of `line` (a line of two pipes).
  DoorProcess(const std::string& dir, int line, LineAs as, std::vector<std::string> args,
              int errorFd = -1, int lineOut = -1) {
    args.insert(args.begin(), ADDREX_BINARY);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = GuardedEnvironment();
    std::vector<char*> envp = EnvironmentPointers(env);
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
      if (as == LineAs::kControllingTerminal) {
        setsid();
        ioctl(line, TIOCSCTTY, 0);
        as = LineAs::kStandardIo;
      }
      // Above every number used below, so no dup2 can clobber it.
      int null = fcntl(open("/dev/null", O_RDWR), F_DUPFD, 100);
      if (errorFd >= 0) errorFd = fcntl(errorFd, F_DUPFD, 100);
      if (lineOut >= 0) lineOut = fcntl(lineOut, F_DUPFD, 100);
      if (as == LineAs::kStandardIo) {
        dup2(line, 0);
        dup2(lineOut >= 0 ? lineOut : line, 1);
      } else if (as == LineAs::kStandardInput) {
        dup2(line, 0);
        dup2(errorFd >= 0 ? errorFd : null, 1);
      } else {
        dup2(line, 3);
        fcntl(3, F_SETFD, 0);  // dup2 onto itself keeps close-on-exec
        dup2(null, 0);
        dup2(null, 1);
      }
      dup2(errorFd >= 0 ? errorFd : null, 2);
      // Nothing else of the test's stays open in the door (above all not the
      // caller's side of the line).
      for (int fd = as == LineAs::kDescriptor3 ? 4 : 3; fd < 1024; ++fd) close(fd);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }
  ~DoorProcess() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  pid_t pid() const { return pid_; }
  // True when a signal ended the door (known after WaitForExit).
  bool EndedBySignal() const { return endedBySignal_; }

  // The exit code; 128 + the signal when a signal ended it; -1 when the door
  // has not ended within `guardMs` (it is then killed). The guard only
  // bounds a hang: it is long enough for a slow, emulated or busy machine.
  int WaitForExit(int guardMs = 20000) {
    long long deadline = NowMs() + guardMs;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (NowMs() >= deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        ended_ = true;
        return -1;
      }
      usleep(2000);
    }
    ended_ = true;
    endedBySignal_ = WIFSIGNALED(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static long long NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  bool endedBySignal_ = false;
};
