#include "platform/line/uucp_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/process/process_stat.h"

namespace {

// How often a lock that changes under the door is looked at again before
// the door gives up on it.
constexpr int kTakeRounds = 4;

std::string Why(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// The text of the lock file at `path`, read without following a symlink.
// False when there is no such file (ENOENT) or it cannot be read.
bool ReadLock(const std::string& path, std::string& text, int& error) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  char buffer[64];
  ssize_t n;
  do {
    n = read(fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  error = n < 0 ? errno : 0;
  close(fd);
  if (n < 0) return false;
  text.assign(buffer, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

std::string LockDirectory() {
  const char* dir = getenv("ADDREX_LOCK_DIR");
  return dir && *dir ? dir : "/var/lock";
}

std::string LockFilePath(const std::string& directory, const std::string& device) {
  std::string name = device;
  if (char* real = realpath(device.c_str(), nullptr)) {
    name = real;
    free(real);
  }
  std::size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  return directory + "/LCK.." + name;
}

pid_t LockHolder(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  long pid = 0;
  std::size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 10; ++i, ++digits)
    pid = pid * 10 + (text[i] - '0');
  if (digits == 0 || pid > INT_MAX) return 0;
  for (; i < text.size(); ++i)
    if (text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r') return 0;
  return static_cast<pid_t>(pid);
}

bool ProcessRunning(pid_t pid) {
  if (pid <= 0) return false;
  if (kill(pid, 0) != 0 && errno != EPERM) return false;
  // A holder that has ended but was not waited for yet holds nothing.
  ProcessStat stat;
  return !ReadProcessStat(pid, stat) || stat.state != 'Z';
}

bool IsAncestor(pid_t pid) {
  if (pid <= 0) return false;
  // A chain of parents is short; the bound only guards against a loop of
  // reused process ids while the chain is read.
  pid_t p = getppid();
  for (int depth = 0; p > 0 && depth < 4096; ++depth) {
    if (p == pid) return true;
    ProcessStat stat;
    if (p == 1 || !ReadProcessStat(p, stat)) break;
    p = stat.parent;
  }
  return false;
}

PortLockResult PortLock::Take(const std::string& directory, const std::string& device,
                              pid_t& holder, std::string& why) {
  Release();
  path_ = LockFilePath(directory, device);
  holder = 0;
  why.clear();
  const pid_t self = getpid();
  const std::string temp = directory + "/LTMP." + std::to_string(self);
  // Some programs name the lock after the device's path as they were given
  // it (minicom -D /dev/serial/by-id/...: LCK..usb-...-port0), symlink or
  // not. Such a lock of a running program bars the door as well.
  const std::size_t slash = device.rfind('/');
  const std::string asWritten =
      directory + "/LCK.." + (slash == std::string::npos ? device : device.substr(slash + 1));
  if (asWritten != path_) {
    std::string text;
    int error = 0;
    if (ReadLock(asWritten, text, error)) {
      pid_t pid = LockHolder(text);
      if (pid != self && ProcessRunning(pid) && !IsAncestor(pid)) {
        path_ = asWritten;
        holder = pid;
        return PortLockResult::kHeldByOther;
      }
    }
  }
  for (int round = 0; round < kTakeRounds; ++round) {
    std::string text;
    int error = 0;
    if (ReadLock(path_, text, error)) {
      pid_t pid = LockHolder(text);
      // A lock of the door's own process id was left by an earlier process
      // that had the same id: stale like any other.
      if (pid != self && ProcessRunning(pid)) {
        if (IsAncestor(pid)) return PortLockResult::kHeldByAncestor;
        holder = pid;
        return PortLockResult::kHeldByOther;
      }
    } else if (error != ENOENT && error != ELOOP) {
      why = "cannot read " + path_ + ": " + std::strerror(error);
      return PortLockResult::kCannotWrite;
    }
    // A stale lock (or a symlink in its place, removed itself and never
    // followed) goes.
    if (error != ENOENT && unlink(path_.c_str()) != 0 && errno != ENOENT) {
      why = Why("cannot remove the stale lock", path_);
      return PortLockResult::kCannotWrite;
    }

    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) {
      // Left by an earlier process with the door's process id.
      unlink(temp.c_str());
      fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    }
    if (fd < 0) {
      why = Why("cannot write in", directory);
      return PortLockResult::kCannotWrite;
    }
    char pidText[16];
    int length = std::snprintf(pidText, sizeof pidText, "%10d\n", static_cast<int>(self));
    // The umask must not narrow what every program that reads locks needs.
    bool written = fchmod(fd, 0644) == 0 && write(fd, pidText, length) == length;
    int writeError = errno;
    close(fd);
    if (!written) {
      unlink(temp.c_str());
      errno = writeError;
      why = Why("cannot write", temp);
      return PortLockResult::kCannotWrite;
    }
    int linked = link(temp.c_str(), path_.c_str());
    int linkError = errno;
    unlink(temp.c_str());
    if (linked == 0) {
      held_ = true;
      return PortLockResult::kTaken;
    }
    if (linkError != EEXIST) {
      errno = linkError;
      why = Why("cannot make", path_);
      return PortLockResult::kCannotWrite;
    }
    // Someone else made the lock meanwhile: look at it again.
  }
  // The lock changed hands under the door round after round: another
  // program is taking the port.
  std::string text;
  int error = 0;
  if (ReadLock(path_, text, error)) holder = LockHolder(text);
  return PortLockResult::kHeldByOther;
}

void PortLock::Release() {
  if (!held_) return;
  held_ = false;
  std::string text;
  int error = 0;
  if (ReadLock(path_, text, error) && LockHolder(text) == getpid()) unlink(path_.c_str());
}
