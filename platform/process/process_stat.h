// What the kernel tells of a process in /proc/<pid>/stat: its state, its
// parent and when it started.
#pragma once

#include <sys/types.h>

struct ProcessStat {
  char state = '?';          // R, S, D, Z, T, ...
  pid_t parent = 0;          // the parent's process id
  long long startTicks = 0;  // when it started, in clock ticks since boot
};

// Reads /proc/<pid>/stat; false when there is no such process or the text
// cannot be read. The program's name, in parentheses, may hold anything, so
// the fields are counted from the last ')'.
bool ReadProcessStat(pid_t pid, ProcessStat& stat);
