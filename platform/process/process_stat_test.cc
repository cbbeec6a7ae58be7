#include "platform/process/process_stat.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "tests/fakes/emulation.h"

// The fields are counted from the last ')', so a program whose name holds
// parentheses and spaces is read right; an ended and waited-for process is
// not there.
TEST(ProcessStat, StateParentAndStartOfAProcessWhateverItsName) {
  int ready[2], hold[2];
  ASSERT_EQ(0, pipe(ready));
  ASSERT_EQ(0, pipe(hold));
  pid_t child = fork();
  if (child == 0) {
    close(hold[1]);
    prctl(PR_SET_NAME, "x) Z 1 (y", 0, 0, 0);
    char byte = 0;
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    // Until the test closes its end.
    while (read(hold[0], &byte, 1) < 0) {
    }
    _exit(0);
  }
  char byte;
  ASSERT_EQ(1, read(ready[0], &byte, 1));
  // Another process's: qemu-user makes up the test's own /proc/<pid>/stat,
  // but passes another's on as the kernel gives it. A name read as fields
  // would give the state 'Z' and the parent 1.
  ProcessStat other;
  ASSERT_TRUE(ReadProcessStat(child, other));
  EXPECT_EQ(getpid(), other.parent);
  EXPECT_NE(nullptr, std::strchr("RSD", other.state)) << other.state;
  EXPECT_GT(other.startTicks, 0);
  if (!Emulator()) {
    ProcessStat self;
    ASSERT_TRUE(ReadProcessStat(getpid(), self));
    EXPECT_EQ('R', self.state);
    EXPECT_EQ(getppid(), self.parent);
    EXPECT_GE(other.startTicks, self.startTicks);
  }
  close(hold[1]);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(ReadProcessStat(child, other));
  for (int fd : {ready[0], ready[1], hold[0]}) close(fd);
}
