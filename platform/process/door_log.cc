#include "platform/process/door_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

std::string gPath = "addrex.log";
// The log as opened for the run's first line, kept for the lines after it
// (-1: not open yet). A run's lines so go to one file.
int gFd = -1;

// `fd` moved above the standard descriptors (or -1).
int AboveStandardDescriptors(int fd) {
  if (fd >= 0 && fd <= STDERR_FILENO) {
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    fd = moved;
  }
  return fd;
}

// O_NOFOLLOW: a symlink planted in the directory never redirects the writes;
// O_NONBLOCK: a FIFO planted there never holds the door (it is then refused
// as no regular file). A descriptor the BBS left closed (0-2) is never taken:
// a later write to standard error must not land in the log. `st` is the
// file's status as opened.
int OpenLog(const std::string& path, struct stat& st) {
  int fd = AboveStandardDescriptors(
      open(path.c_str(),
           O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0644));
  if (fd < 0) return -1;
  // A second name (a hard link) could be another file the door may write.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    close(fd);
    return -1;
  }
  return fd;
}

void CloseLog() {
  if (gFd >= 0) close(gFd);
  gFd = -1;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes `text` at the log's end whole or not at all. A write cut short (a
// full disk, the BBS's file-size limit) is taken back, so that no torn line
// stays and the next line, this door's or another's, begins a line of its
// own. Taken back only while nothing was appended behind it.
void WriteWholeLine(int fd, const std::string& text) {
  ssize_t n;
  do {
    n = write(fd, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
  if (n <= 0 || static_cast<std::size_t>(n) == text.size()) return;
  off_t end = lseek(fd, 0, SEEK_CUR);  // with O_APPEND: the end of this write
  struct stat st;
  if (end >= n && fstat(fd, &st) == 0 && st.st_size == end) {
    while (ftruncate(fd, end - n) != 0 && errno == EINTR) {
    }
  }
}

// Turns the full log over: it becomes addrex.log.1 (replacing the one
// before), unless another door has done so already, and a new log is opened
// (gFd). When it cannot become addrex.log.1 (a directory or another user's
// file planted at that name, a directory that takes no renames), it is begun
// anew in place and `note` says why. `st` is the status of the log at gFd.
void TurnOver(const struct stat& st, std::string& note) {
  struct stat atPath;
  if (lstat(gPath.c_str(), &atPath) != 0 || !SameFile(st, atPath)) {
    // Another door has turned it over: the lines go to the new log.
    CloseLog();
    struct stat opened;
    gFd = OpenLog(gPath, opened);
    return;
  }
  const std::string old = gPath + ".1";
  if (rename(gPath.c_str(), old.c_str()) == 0) {
    CloseLog();
    struct stat opened;
    gFd = OpenLog(gPath, opened);
    return;
  }
  if (errno == ENOENT) return;  // moved away just now; this line goes with it
  note = old + " cannot take the full log (" + std::strerror(errno) + ")";
  if (ftruncate(gFd, 0) == 0)
    note += ": the log was begun anew";
  else
    note += std::string(", nor can the log be begun anew (") + std::strerror(errno) + ")";
}

// A line that would take the log open at gFd past the limit turns it over
// first. Doors ending together turn it over once: under an exclusive lock on
// the turn-over's lock file, addrex.log.lock beside the log, which only the
// door's own user can open (mode 0600), so no other local user can take the
// lock, keep it or make a door wait for it. A door that finds the lock taken
// writes its line to the full log, which the holder is moving to
// addrex.log.1 (nothing waits and nothing is lost), and its next line goes to
// the new log.
//
// When the lock file cannot be had (a directory that takes no new file, or
// something at its name that is not a regular file of the door's user with
// that mode), the log's own lock stands in for it, as well as it can: every
// user who can read the log can take that one, so past a bounded margin the
// log is turned over without it, and it never grows for good.
constexpr long long kTurnOverWithoutLockPast = kDoorLogLimit + 64 * 1024;

constexpr int kLockNotOpened = -2;
// The turn-over's lock file, opened at the run's first turn-over (-1: it
// cannot be had).
int gLockFd = kLockNotOpened;

// O_NOFOLLOW and the checks: a symlink, FIFO, directory or another user's
// file planted at the lock's name is never used (nor followed, nor waited on).
int OpenTurnOverLock() {
  const std::string path = gPath + ".lock";
  int fd = AboveStandardDescriptors(open(
      path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600));
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 077) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void CloseTurnOverLock() {
  if (gLockFd >= 0) close(gLockFd);
  gLockFd = kLockNotOpened;
}

bool Full(const struct stat& st, std::size_t bytes) {
  return st.st_size + static_cast<long long>(bytes) > kDoorLogLimit;
}

// With the lock file's lock held: the log as it is now (another door may
// have turned it over, or begun it anew in place, since `st` was taken).
// A log that another door moved away is still full: TurnOver then only
// opens the new one.
void TurnOverUnderTheLock(std::size_t bytes, std::string& note) {
  struct stat now;
  if (fstat(gFd, &now) == 0 && Full(now, bytes)) TurnOver(now, note);
}

// `st` is the status of the log at gFd.
void TurnOverIfFull(struct stat& st, std::size_t bytes, std::string& note) {
  if (st.st_nlink == 0) {
    // Removed since the run's first line (a sysop clearing the log): a new
    // log begins.
    CloseLog();
    gFd = OpenLog(gPath, st);
    if (gFd < 0) return;
  }
  if (!Full(st, bytes)) return;
  if (gLockFd == kLockNotOpened) gLockFd = OpenTurnOverLock();
  if (gLockFd >= 0) {
    if (flock(gLockFd, LOCK_EX | LOCK_NB) == 0) {
      TurnOverUnderTheLock(bytes, note);
      flock(gLockFd, LOCK_UN);
      return;
    }
    if (errno == EWOULDBLOCK) return;  // another door is turning it over
    // A file system without locks: as without the lock file.
  }
  if (flock(gFd, LOCK_EX | LOCK_NB) != 0) {
    if (st.st_size + static_cast<long long>(bytes) <= kTurnOverWithoutLockPast) return;
    TurnOver(st, note);
    return;
  }
  int locked = gFd;
  TurnOver(st, note);
  if (locked == gFd) flock(locked, LOCK_UN);  // else closed, which let the lock go
}

std::string Framed(const std::string& line) {
  return DoorLogStamp(std::time(nullptr)) + " addrex[" + std::to_string(getpid()) + "]: " + line +
         "\n";
}

}  // namespace

std::string DoorLogStamp(std::time_t when) {
  // With the offset from UTC, so that lines on both sides of a change of
  // daylight saving read in order.
  char stamp[40] = "";
  std::tm local = {};
  if (localtime_r(&when, &local))
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S %z", &local);
  return stamp;
}

void AppendDoorLog(const std::string& line) {
  if (gPath.empty()) return;
  struct stat st;
  if (gFd < 0) {
    gFd = OpenLog(gPath, st);
    if (gFd < 0) return;
  } else if (fstat(gFd, &st) != 0) {
    return;
  }
  std::string text = Framed(line);
  std::string note;
  TurnOverIfFull(st, text.size(), note);
  if (gFd < 0) return;
  if (!note.empty()) WriteWholeLine(gFd, Framed("log: " + note));
  // One write with O_APPEND: the kernel puts the whole line at the end.
  WriteWholeLine(gFd, text);
}

void SetDoorLogPathForTest(const std::string& path) {
  CloseLog();
  CloseTurnOverLock();
  gPath = path;
}
