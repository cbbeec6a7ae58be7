/*
 * Runs the lock functions against real files and real processes. A fixture test plants a lock text
 * in a temporary directory, calls Take() and then checks the result together with what is on disk.
 * The owners are live or ended processes, this process or its parent, because the outcome depends
 * on who holds the lock and not just on the text. Release() acts on what the last Take() left in
 * the same PortLock, so the order of the two matters. The umask and the environment belong to the
 * whole process and are put back by the tests that change them.
 */
#include "platform/line/uucp_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/fakes/lock_dir.h"
#include "tests/fakes/temp_dir.h"

namespace {

struct HolderCase {
  const char* name;
  const char* text;
  pid_t pid;
};
// A `pid` of 0 means that the text must be refused as a whole: 4242abc gives 0, not 4242. Eleven
// digits are more than a 32-bit pid_t can hold (12345678901 against 2147483647), so they must not
// wrap round to some other process id.
constexpr HolderCase kHolderCases[] = {
    {"ten characters and a newline", "      4242\n", 4242},
    {"no padding", "4242\n", 4242},
    {"no newline", "      4242", 4242},
    {"CR LF", "4242\r\n", 4242},
    {"empty", "", 0},
    {"spaces only", "          \n", 0},
    {"letters after", "4242abc\n", 0},
    {"binary, as some old programs wrote it", "\x92\x10", 0},
    {"eleven digits", "12345678901\n", 0},
};

// A directory for the locks with a device file, ttyUSB0, beside them, and
// the door's lock of it.
class UucpLockTake : public ::testing::Test {
 protected:
  PortLockResult Take() { return lock.Take(dir.path(), device, holder, why); }
  // Declared before `device`, whose initializer writes into it, and before `lock`, so that the
  // lock's destructor releases while the directory object still exists.
  TempDir dir;
  const std::string device = dir.Write("ttyUSB0", "");
  PortLock lock;
  pid_t holder = 0;
  std::string why;
};

TEST(UucpLock, HolderOfTheLockText) {
  for (const HolderCase& c : kHolderCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.pid, LockHolder(c.text));
  }
}

TEST(UucpLock, FileIsNamedAfterTheDeviceBehindSymlinks) {
  TempDir dir;
  const std::string device = dir.Write("ttyUSB0", "");
  std::filesystem::create_directory(dir.path() + "/by-id");
  std::filesystem::create_symlink(device, dir.path() + "/by-id/usb-FTDI-if00-port0");
  EXPECT_EQ("/run/lock/LCK..ttyUSB0",
            LockFilePath("/run/lock", dir.path() + "/by-id/usb-FTDI-if00-port0"));
  EXPECT_EQ("/run/lock/LCK..ttyS0", LockFilePath("/run/lock", "/dev/ttyS0"));
  // A path that cannot be resolved falls back to its base name as written.
  EXPECT_EQ("/run/lock/LCK..ttyACM7", LockFilePath("/run/lock", "/nonexistent/ttyACM7"));
}

TEST_F(UucpLockTake, AFreePortIsLockedWithTheDoorsPidAndFreedAgain) {
  mode_t umaskBefore = umask(077);  // a sysop's tight umask must not narrow the lock
  EXPECT_EQ(PortLockResult::kTaken, Take());
  // Put back before the ASSERT below, which could leave the test early.
  umask(umaskBefore);
  const std::string path = dir.path() + "/LCK..ttyUSB0";
  EXPECT_EQ(path, lock.path());
  EXPECT_EQ(LockText(getpid()), FileContents(path));
  struct stat st;
  ASSERT_EQ(0, lstat(path.c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // Under umask 077 a file created with 0644 comes out as 0600, so the mode has to be set apart
  // from the creation.
  EXPECT_EQ(0644u, st.st_mode & 07777);
  // Nothing but the lock is left in the directory.
  int files = 0;
  // Adds 1 for each name but the device's, so a temporary file left behind would make the count 2.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    files += entry.path().filename() != "ttyUSB0";
  EXPECT_EQ(1, files);

  lock.Release();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(UucpLockTake, ReleaseLeavesALockThatIsNoLongerTheDoors) {
  ASSERT_EQ(PortLockResult::kTaken, Take());
  OtherProcess other;
  dir.Write("LCK..ttyUSB0", LockText(other.pid()));  // taken over meanwhile
  // The object still counts the lock as held, so only the process id in the file keeps Release()
  // from removing it.
  lock.Release();
  EXPECT_EQ(LockText(other.pid()), FileContents(lock.path()));
}

TEST_F(UucpLockTake, AnotherLiveProcessKeepsTheDoorOff) {
  OtherProcess other;
  ASSERT_GT(other.pid(), 0);
  dir.Write("LCK..ttyUSB0", LockText(other.pid()));
  EXPECT_EQ(PortLockResult::kHeldByOther, Take());
  EXPECT_EQ(other.pid(), holder);
  EXPECT_FALSE(lock.Held());
  lock.Release();
  EXPECT_EQ(LockText(other.pid()), FileContents(dir.path() + "/LCK..ttyUSB0"));
}

TEST_F(UucpLockTake, ALockUnderTheSymlinksOwnNameKeepsTheDoorOffToo) {
  std::filesystem::create_symlink(device, dir.path() + "/modem");
  OtherProcess minicom;  // minicom -D .../modem locks LCK..modem
  dir.Write("LCK..modem", LockText(minicom.pid()));
  EXPECT_EQ(PortLockResult::kHeldByOther,
            lock.Take(dir.path(), dir.path() + "/modem", holder, why));
  EXPECT_EQ(minicom.pid(), holder);
  EXPECT_EQ(dir.path() + "/LCK..modem", lock.path());
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/LCK..ttyUSB0"));
  EXPECT_EQ(LockText(minicom.pid()), FileContents(dir.path() + "/LCK..modem"));

  // Stale, or the BBS's: the door takes the port by the device's own name.
  for (pid_t other : {EndedProcess(), getppid()}) {
    dir.Write("LCK..modem", LockText(other));
    // The same PortLock is used again after kHeldByOther; path() moves from the symlink's lock to
    // the device's.
    EXPECT_EQ(PortLockResult::kTaken, lock.Take(dir.path(), dir.path() + "/modem", holder, why));
    EXPECT_EQ(dir.path() + "/LCK..ttyUSB0", lock.path());
    EXPECT_EQ(LockText(other), FileContents(dir.path() + "/LCK..modem"));  // not the door's
    lock.Release();
  }
}

TEST_F(UucpLockTake, AnAncestorsLockIsNoBarAndStays) {
  // The test's parent (ctest, a shell) stands for the BBS that started the door.
  dir.Write("LCK..ttyUSB0", LockText(getppid()));
  EXPECT_EQ(PortLockResult::kHeldByAncestor, Take());
  EXPECT_TRUE(IsAncestor(getppid()));
  // kHeldByAncestor leaves nothing held, so this must not remove the parent's file.
  lock.Release();
  EXPECT_EQ(LockText(getppid()), FileContents(dir.path() + "/LCK..ttyUSB0"));
}

TEST_F(UucpLockTake, StaleLocksAreReplaced) {
  struct StaleCase {
    const char* name;
    std::string text;
  };
  // The door's own id names a running process that is no ancestor, so a check for a live holder
  // alone would end in kHeldByOther.
  const StaleCase cases[] = {
      {"its process has ended", LockText(EndedProcess())},
      {"no process id", "\n"},
      {"the door's own id, left by an earlier process", LockText(getpid())},
  };
  for (const StaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the lock of the round before, so that Take() starts with nothing held and finds just
    // the planted text; in the first round it does nothing.
    lock.Release();
    dir.Write("LCK..ttyUSB0", c.text);
    EXPECT_EQ(PortLockResult::kTaken, Take()) << why;
    EXPECT_EQ(LockText(getpid()), FileContents(lock.path()));
  }
}

TEST_F(UucpLockTake, ASymlinkInTheLocksPlaceIsNeverFollowed) {
  const std::string target = dir.Write("precious", "keep me\n");
  std::filesystem::create_symlink(target, dir.path() + "/LCK..ttyUSB0");
  // A temporary file's name pointing elsewhere is not written through either.
  std::filesystem::create_symlink(target, dir.path() + "/LTMP." + std::to_string(getpid()));
  EXPECT_EQ(PortLockResult::kTaken, Take()) << why;
  EXPECT_EQ("keep me\n", FileContents(target));
  struct stat st;
  // lstat() looks at the name itself; stat() would follow a surviving symlink and report its
  // regular target.
  ASSERT_EQ(0, lstat(lock.path().c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(LockText(getpid()), FileContents(lock.path()));
}

TEST_F(UucpLockTake, ADirectoryThatTakesNoLockIsSaidSo) {
  EXPECT_EQ(PortLockResult::kCannotWrite,
            lock.Take(dir.path() + "/no-such-dir", device, holder, why));
  EXPECT_EQ("cannot write in " + dir.path() + "/no-such-dir: No such file or directory", why);
  EXPECT_FALSE(lock.Held());
}

TEST(UucpLock, LockDirectoryFromTheEnvironment) {
  const char* before = getenv("ADDREX_LOCK_DIR");
  // Copied because the setenv() and unsetenv() calls below may invalidate the text getenv()
  // returned. `saved` is empty both for an unset and for an empty variable, so `before` decides
  // which one is restored.
  const std::string saved = before ? before : "";
  unsetenv("ADDREX_LOCK_DIR");
  EXPECT_EQ("/var/lock", LockDirectory());
  setenv("ADDREX_LOCK_DIR", "", 1);
  EXPECT_EQ("/var/lock", LockDirectory());
  setenv("ADDREX_LOCK_DIR", "/tmp/locks", 1);
  EXPECT_EQ("/tmp/locks", LockDirectory());
  if (before)
    setenv("ADDREX_LOCK_DIR", saved.c_str(), 1);
  else
    unsetenv("ADDREX_LOCK_DIR");
}

TEST(UucpLock, RunningProcesses) {
  EXPECT_TRUE(ProcessRunning(getpid()));
  EXPECT_TRUE(ProcessRunning(1));  // another user's: EPERM still means running
  EXPECT_FALSE(ProcessRunning(EndedProcess()));
  // To kill() a 0 means the caller's own process group, which exists, so 0 needs an answer of its
  // own.
  EXPECT_FALSE(ProcessRunning(0));
  pid_t zombie = fork();
  if (zombie == 0) _exit(0);
  siginfo_t info;
  // WNOWAIT leaves the child a zombie, whose process id still exists, until the waitpid() below
  // reaps it.
  ASSERT_EQ(0, waitid(P_PID, zombie, &info, WEXITED | WNOWAIT));  // ended, not reaped
  EXPECT_FALSE(ProcessRunning(zombie));
  waitpid(zombie, nullptr, 0);
  EXPECT_FALSE(IsAncestor(getpid()));
  EXPECT_TRUE(IsAncestor(getppid()));
}

}  // namespace
