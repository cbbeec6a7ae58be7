#include "platform/process/process_stat.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool ReadProcessStat(pid_t pid, ProcessStat& stat) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", static_cast<long>(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The name is at most 64 bytes in parentheses; the 20 fields up to the
  // start time fit well within the rest.
  char text[1024];
  std::size_t have = 0;
  for (;;) {
    ssize_t n = read(fd, text + have, sizeof text - 1 - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
    if (have == sizeof text - 1) break;
  }
  close(fd);
  text[have] = '\0';
  const char* close = std::strrchr(text, ')');
  if (!close) return false;
  // Fields 3 (state) and 4 (parent), then 5-21 skipped, then 22 (start).
  long parent = 0;
  long long start = 0;
  if (std::sscanf(close + 1,
                  " %c %ld %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d "
                  "%lld",
                  &stat.state, &parent, &start) != 3)
    return false;
  stat.parent = static_cast<pid_t>(parent);
  stat.startTicks = start;
  return true;
}
