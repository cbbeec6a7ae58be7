#include "platform/process/door_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace {

std::string gPath = "addrex.log";

// O_NOFOLLOW: a symlink planted in the directory never redirects the writes;
// O_NONBLOCK: a FIFO planted there never holds the door (it is then refused
// as no regular file). A descriptor the BBS left closed (0-2) is never taken:
// a later write to standard error must not land in the log.
int OpenLog(const std::string& path) {
  int fd =
      open(path.c_str(),
           O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd >= 0 && fd <= STDERR_FILENO) {
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    fd = moved;
  }
  if (fd < 0) return -1;
  struct stat st;
  // A second name (a hard link) could be another file the door may write.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    close(fd);
    return -1;
  }
  return fd;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The log open at `fd` would grow past the limit with `bytes` more: under an
// exclusive lock, so that doors ending together rotate it once, it becomes
// addrex.log.1 unless another door has done so already; then the new log is
// opened. Returns the descriptor to write to (-1: none).
int RotatedIfFull(int fd, std::size_t bytes) {
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size + static_cast<long long>(bytes) <= kDoorLogLimit) return fd;
  // A lock that cannot be had at once (a stuck door) costs the rotation, not
  // the line.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fd;
  struct stat atPath;
  if (lstat(gPath.c_str(), &atPath) == 0 && SameFile(st, atPath))
    rename(gPath.c_str(), (gPath + ".1").c_str());
  flock(fd, LOCK_UN);
  close(fd);
  return OpenLog(gPath);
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
  std::string text = DoorLogStamp(std::time(nullptr)) + " addrex[" + std::to_string(getpid()) +
                     "]: " + line + "\n";
  int fd = OpenLog(gPath);
  if (fd < 0) return;
  fd = RotatedIfFull(fd, text.size());
  if (fd < 0) return;
  // One write with O_APPEND: the kernel puts the whole line at the end.
  while (write(fd, text.data(), text.size()) < 0 && errno == EINTR) {
  }
  close(fd);
}

void SetDoorLogPathForTest(const std::string& path) {
  gPath = path;
}
