// A lock directory of the test's own for the door's UUCP lock files
// (ADDREX_LOCK_DIR), so that no test writes in the system's /var/lock.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/fakes/temp_dir.h"

// A lock file's text for process `pid`: ten characters and a newline.
inline std::string LockText(pid_t pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
  return text;
}

// ADDREX_LOCK_DIR names a fresh directory while the object lives; the value
// before is put back after.
class ScopedLockDir {
 public:
  ScopedLockDir() {
    if (const char* before = getenv("ADDREX_LOCK_DIR")) {
      had_ = true;
      before_ = before;
    }
    setenv("ADDREX_LOCK_DIR", dir_.path().c_str(), 1);
  }
  ~ScopedLockDir() {
    if (had_)
      setenv("ADDREX_LOCK_DIR", before_.c_str(), 1);
    else
      unsetenv("ADDREX_LOCK_DIR");
  }
  ScopedLockDir(const ScopedLockDir&) = delete;
  ScopedLockDir& operator=(const ScopedLockDir&) = delete;

  const std::string& path() const { return dir_.path(); }
  // The path of lock file `name` ("LCK..pts") in the directory.
  std::string File(const std::string& name) const { return dir_.path() + "/" + name; }
  // Writes the lock file at `path` (in the directory) as process `pid`
  // holds it.
  void Hold(const std::string& path, pid_t pid) const {
    dir_.Write(path.substr(dir_.path().size() + 1), LockText(pid));
  }

 private:
  TempDir dir_;
  bool had_ = false;
  std::string before_;
};

// The lock directory for the programs a test starts when the test sets none:
// one of the test process's own, made at the first call.
inline const std::string& TestProcessLockDir() {
  static TempDir dir;
  return dir.path();
}

// The process id of a process that has ended and been waited for: the
// holder of a stale lock.
inline pid_t EndedProcess() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// A live process that did not start the test (so not an ancestor of a door
// the test starts either): a child that waits until the object goes.
class OtherProcess {
 public:
  OtherProcess() {
    if (pipe(fds_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds_[1]);
      char byte;
      while (read(fds_[0], &byte, 1) < 0) {
      }
      _exit(0);
    }
    close(fds_[0]);
  }
  ~OtherProcess() {
    close(fds_[1]);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;
  pid_t pid() const { return pid_; }

 private:
  int fds_[2] = {-1, -1};
  pid_t pid_ = -1;
};
