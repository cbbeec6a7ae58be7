#include "platform/process/door_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fakes/temp_dir.h"

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct DoorLogAt {
  explicit DoorLogAt(const std::string& path) { SetDoorLogPathForTest(path); }
  ~DoorLogAt() { SetDoorLogPathForTest(""); }
};

TEST(DoorLog, EachLineHasItsTimeAndProcess) {
  TempDir dir;
  const std::string log = dir.path() + "/addrex.log";
  DoorLogAt at(log);
  AppendDoorLog("start: node 1, caller John Smith");
  AppendDoorLog("end: normal end, exit code 0");
  std::vector<std::string> lines = Lines(FileText(log));
  ASSERT_EQ(2u, lines.size());
  const std::string pid = std::to_string(getpid());
  const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4} addrex\[)" + pid + R"(\]: )");
  EXPECT_TRUE(std::regex_search(lines[0], stamp)) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("]: start: node 1, caller John Smith")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with("]: end: normal end, exit code 0")) << lines[1];
  struct stat st;
  ASSERT_EQ(0, stat(log.c_str(), &st));
  EXPECT_EQ(0u, st.st_mode & 0022u) << "writable by the door's user only";
}

// Time stamps past January 2038, where a 32-bit time_t ends, are as right as
// those before it (a 32-bit build has a 64-bit time_t).
TEST(DoorLog, StampsPast2038) {
  const char* before = std::getenv("TZ");
  const std::string saved = before ? before : "";
  setenv("TZ", "UTC0", 1);
  tzset();
  struct Case {
    long long seconds;
    const char* stamp;
  };
  const Case cases[] = {
      {2147483647LL, "2038-01-19 03:14:07 +0000"},
      {2147483648LL, "2038-01-19 03:14:08 +0000"},
      {4102444800LL, "2100-01-01 00:00:00 +0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(c.stamp, DoorLogStamp(static_cast<std::time_t>(c.seconds)));
  }
  if (before)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// Past the limit the log becomes addrex.log.1 (the one before goes) and a new
// one begins with the line that would have taken it past.
TEST(DoorLog, RotatesPastTheLimit) {
  TempDir dir;
  const std::string log = dir.path() + "/addrex.log";
  dir.Write("addrex.log.1", "the oldest lines\n");
  DoorLogAt at(log);
  AppendDoorLog("first");
  const long long room = kDoorLogLimit - static_cast<long long>(std::filesystem::file_size(log));
  // Fill it to exactly the limit: still one file.
  std::string filler = "x";
  const std::size_t framing = FileText(log).size() - std::string("first").size();
  filler.resize(static_cast<std::size_t>(room) - framing, 'x');
  AppendDoorLog(filler);
  EXPECT_EQ(kDoorLogLimit, static_cast<long long>(std::filesystem::file_size(log)));
  EXPECT_EQ("the oldest lines\n", FileText(log + ".1"));
  AppendDoorLog("after the turn");
  std::vector<std::string> old = Lines(FileText(log + ".1"));
  ASSERT_EQ(2u, old.size());
  EXPECT_TRUE(old[0].ends_with("]: first"));
  std::vector<std::string> now = Lines(FileText(log));
  ASSERT_EQ(1u, now.size());
  EXPECT_TRUE(now[0].ends_with("]: after the turn"));
}

// What someone else may have put at the log's name is never written through,
// and a directory the door cannot write to loses only the log.
TEST(DoorLog, NothingButItsOwnRegularFile) {
  struct Case {
    const char* name;
    void (*plant)(const TempDir& dir, const std::string& victim);
  };
  const Case cases[] = {
      {"a symlink to another file",
       [](const TempDir& dir, const std::string& victim) {
         ASSERT_EQ(0, symlink(victim.c_str(), (dir.path() + "/addrex.log").c_str()));
       }},
      {"a dangling symlink",
       [](const TempDir& dir, const std::string& victim) {
         ASSERT_EQ(0, symlink((victim + ".new").c_str(), (dir.path() + "/addrex.log").c_str()));
       }},
      {"a hard link to another file",
       [](const TempDir& dir, const std::string& victim) {
         ASSERT_EQ(0, link(victim.c_str(), (dir.path() + "/addrex.log").c_str()));
       }},
      {"a FIFO", [](const TempDir& dir,
                    const std::string&) { mkfifo((dir.path() + "/addrex.log").c_str(), 0600); }},
      {"a directory",
       [](const TempDir& dir, const std::string&) {
         mkdir((dir.path() + "/addrex.log").c_str(), 0700);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TempDir elsewhere;
    const std::string victim = elsewhere.Write("passwd", "root:x:0:0\n");
    c.plant(dir, victim);
    DoorLogAt at(dir.path() + "/addrex.log");
    AppendDoorLog("end: normal end, exit code 0");  // returns at once, FIFO or not
    EXPECT_EQ("root:x:0:0\n", FileText(victim));
    EXPECT_FALSE(std::filesystem::exists(victim + ".new"));
  }
  if (geteuid() != 0) {
    SCOPED_TRACE("a directory the door cannot write to");
    TempDir dir;
    chmod(dir.path().c_str(), 0500);
    DoorLogAt at(dir.path() + "/addrex.log");
    AppendDoorLog("end: normal end, exit code 0");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/addrex.log"));
    chmod(dir.path().c_str(), 0700);
  }
}

// Many doors ending at once, each with long lines, some of them turning the
// log over: every line arrives whole, in one of the two files.
TEST(DoorLog, DoorsEndingTogetherNeverMixLines) {
  TempDir dir;
  const std::string log = dir.path() + "/addrex.log";
  // Just short of the limit, so that the burst turns it over.
  dir.Write("addrex.log", std::string(kDoorLogLimit - 20000, '.') + "\n");
  constexpr int kDoors = 20;
  constexpr int kLinesEach = 10;  // 600 KB: the log turns over once
  std::vector<pid_t> doors;
  for (int d = 0; d < kDoors; ++d) {
    pid_t pid = fork();
    if (pid == 0) {
      SetDoorLogPathForTest(log);
      for (int i = 0; i < kLinesEach; ++i)
        AppendDoorLog("door " + std::to_string(d) + " " + std::string(3000, 'a' + d));
      _exit(0);
    }
    doors.push_back(pid);
  }
  for (pid_t pid : doors) waitpid(pid, nullptr, 0);
  int whole = 0;
  for (const std::string& path : {log + ".1", log}) {
    for (const std::string& line : Lines(FileText(path))) {
      if (line.find("addrex[") == std::string::npos) continue;  // the filler
      std::smatch m;
      ASSERT_TRUE(std::regex_search(line, m, std::regex(R"(\]: door (\d+) ([a-z]+)$)"))) << line;
      int d = std::stoi(m[1]);
      EXPECT_EQ(std::string(3000, 'a' + d), m[2].str());
      ++whole;
    }
  }
  EXPECT_EQ(kDoors * kLinesEach, whole);
}

// Nothing another local user can do keeps the log from turning over for
// good: a directory planted at addrex.log.1 (the log is begun anew in place,
// with a line that says why), or a lock kept on the log, which every user can
// read (past a bounded margin it is turned over without the lock).
TEST(DoorLog, NothingStopsTheTurnOverForGood) {
  struct Case {
    const char* name;
    bool directory;
    bool lock;
  };
  const Case cases[] = {{"a directory at addrex.log.1", true, false},
                        {"a lock that another process keeps", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string log = dir.path() + "/addrex.log";
    if (c.directory) {
      ASSERT_EQ(0, mkdir((log + ".1").c_str(), 0700));
    }
    DoorLogAt at(log);
    AppendDoorLog("first");
    int holder = open(log.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    if (c.lock) {
      ASSERT_EQ(0, flock(holder, LOCK_SH));
    }
    const std::string line(1000, 'x');
    std::uintmax_t largest = 0;
    for (int i = 0; i < 2200; ++i) {  // twice the limit
      AppendDoorLog(line);
      largest = std::max(largest, std::filesystem::file_size(log));
    }
    close(holder);
    EXPECT_LE(largest, static_cast<std::uintmax_t>(kDoorLogLimit + 64 * 1024));
    if (c.directory) {
      EXPECT_TRUE(Lines(FileText(log))[0].ends_with(
          "]: log: " + log +
          ".1 cannot take the full log (Is a directory): the log was begun anew"))
          << Lines(FileText(log))[0];
    } else {
      EXPECT_TRUE(std::filesystem::is_regular_file(log + ".1"));
    }
  }
}

// A write cut short (a full disk; here the file-size limit, which cuts a
// write the same way) is taken back: the log holds whole lines only, and the
// next line begins a line of its own.
TEST(DoorLog, AWriteCutShortLeavesNoTornLine) {
  TempDir dir;
  const std::string log = dir.path() + "/addrex.log";
  {
    DoorLogAt at(log);
    AppendDoorLog("before");
  }
  const auto size = std::filesystem::file_size(log);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);  // as the door ignores it
    rlimit room = {size + 30, size + 30};
    setrlimit(RLIMIT_FSIZE, &room);
    SetDoorLogPathForTest(log);
    AppendDoorLog("cut short " + std::string(100, 'x'));
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(size, std::filesystem::file_size(log));
  DoorLogAt at(log);
  AppendDoorLog("after");
  std::vector<std::string> lines = Lines(FileText(log));
  ASSERT_EQ(2u, lines.size());
  EXPECT_TRUE(lines[0].ends_with("]: before")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with("]: after")) << lines[1];
}

// Another process that holds a lock on `path` (opened for reading, as every
// local user can open the log) until it is dropped. As root it is another
// user (nobody), who can read the log and nothing of the door's own; it
// reports whether it could open the turn-over's lock file.
class LockHolder {
 public:
  LockHolder(const std::string& path, bool stranger) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release_[1]);
      if (stranger && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
      int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      char report = 'n';
      if (fd < 0 || flock(fd, LOCK_EX) != 0) report = 'f';
      int lockFile = open((path + ".lock").c_str(), O_RDONLY | O_CLOEXEC);
      if (report == 'n' && lockFile >= 0) report = 'o';  // it could open the lock file
      if (write(ready[1], &report, 1) != 1) _exit(3);
      char done;
      while (read(release_[0], &done, 1) < 0 && errno == EINTR) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release_[0]);
    release_[0] = -1;
    if (read(ready[0], &report_, 1) != 1) report_ = 'x';
    close(ready[0]);
  }
  ~LockHolder() { Release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  // 'n': it holds the lock and could not open the lock file; 'o': it holds
  // the lock and opened the lock file; anything else: it holds nothing.
  char report() const { return report_; }
  void Release() {
    if (release_[1] >= 0) close(release_[1]);
    release_[1] = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  char report_ = 'x';
};

// The log filled to just short of the limit by `AppendDoorLog` lines.
void FillToTheLimit(const std::string& log) {
  const std::string line(1000, 'x');
  while (std::filesystem::file_size(log) + 2000 < static_cast<std::uintmax_t>(kDoorLogLimit))
    AppendDoorLog(line);
}

// Another local user's lock on the log (any user who can read it can take
// one) neither stops nor puts off the turn-over: it comes with the first line
// past the limit, and the lock file the turn-over takes is the door's own,
// mode 0600, which that user cannot even open.
TEST(DoorLog, AStrangersLockOnTheLogDelaysNothing) {
  TempDir dir;
  chmod(dir.path().c_str(), 0755);  // other users may read the log
  const std::string log = dir.path() + "/addrex.log";
  DoorLogAt at(log);
  AppendDoorLog("first");
  FillToTheLimit(log);
  const auto before = std::filesystem::file_size(log);
  LockHolder stranger(log, true);
  ASSERT_TRUE(stranger.report() == 'n' || (geteuid() != 0 && stranger.report() == 'o'))
      << stranger.report();
  for (int i = 0; i < 5; ++i) AppendDoorLog(std::string(1000, 'y'));
  EXPECT_LE(std::filesystem::file_size(log + ".1"), static_cast<std::uintmax_t>(kDoorLogLimit));
  EXPECT_GE(std::filesystem::file_size(log + ".1"), before);
  EXPECT_TRUE(Lines(FileText(log + ".1"))[0].ends_with("]: first"));
  EXPECT_LT(std::filesystem::file_size(log), 10000u);
  struct stat lock;
  ASSERT_EQ(0, lstat((log + ".lock").c_str(), &lock));
  EXPECT_TRUE(S_ISREG(lock.st_mode));
  EXPECT_EQ(0600u, lock.st_mode & 07777u);
  EXPECT_EQ(geteuid(), lock.st_uid);
  stranger.Release();
}

// While another door holds the turn-over's lock it is turning the log over:
// a door past the limit, even far past it, then writes its line to the full
// log instead of turning it over a second time (which would put a new log
// over the first one's addrex.log.1), and turns it over itself once the lock
// is free.
TEST(DoorLog, NoSecondTurnOverWhileOneIsUnderWay) {
  TempDir dir;
  const std::string log = dir.path() + "/addrex.log";
  dir.Write("addrex.log", std::string(kDoorLogLimit + 100 * 1024, '.') + "\n");
  dir.Write("addrex.log.1", "the lines before\n");
  chmod((log + ".1").c_str(), 0644);
  const int lockFile = open((log + ".lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lockFile, 0);
  close(lockFile);
  DoorLogAt at(log);
  {
    LockHolder otherDoor(log + ".lock", false);  // a door of the same user
    ASSERT_NE('x', otherDoor.report());
    ASSERT_NE('f', otherDoor.report());
    AppendDoorLog("while the other door turns it over");
    EXPECT_EQ("the lines before\n", FileText(log + ".1"));
    EXPECT_TRUE(Lines(FileText(log)).back().ends_with("]: while the other door turns it over"));
  }
  AppendDoorLog("after");
  EXPECT_TRUE(
      Lines(FileText(log + ".1")).back().ends_with("]: while the other door turns it over"));
  std::vector<std::string> now = Lines(FileText(log));
  ASSERT_EQ(1u, now.size());
  EXPECT_TRUE(now[0].ends_with("]: after"));
}

// Twenty doors that all find the log past the margin at once, while another
// user keeps a lock on it: the log is turned over once, the full log is
// addrex.log.1 whole, and every door's line is in one of the two files.
TEST(DoorLog, DoorsTurningOverTogetherLoseNothingWhoeverHoldsALock) {
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  const std::string log = dir.path() + "/addrex.log";
  const std::string full = std::string(kDoorLogLimit + 70 * 1024, '.') + "\n";
  dir.Write("addrex.log", full);
  chmod(log.c_str(), 0644);
  LockHolder stranger(log, true);
  ASSERT_TRUE(stranger.report() == 'n' || stranger.report() == 'o') << stranger.report();
  constexpr int kDoors = 20;
  int go[2];
  ASSERT_EQ(0, pipe(go));
  std::vector<pid_t> doors;
  for (int d = 0; d < kDoors; ++d) {
    pid_t pid = fork();
    if (pid == 0) {
      close(go[1]);
      char start;
      if (read(go[0], &start, 1) != 0) _exit(2);  // all start when the pipe closes
      SetDoorLogPathForTest(log);
      AppendDoorLog("door " + std::to_string(d));
      _exit(0);
    }
    doors.push_back(pid);
  }
  close(go[0]);
  close(go[1]);
  for (pid_t pid : doors) waitpid(pid, nullptr, 0);
  stranger.Release();
  const std::string turned = FileText(log + ".1");
  EXPECT_EQ(full, turned.substr(0, full.size()));
  std::vector<int> seen(kDoors, 0);
  for (const std::string& path : {log + ".1", log})
    for (const std::string& line : Lines(FileText(path))) {
      std::smatch m;
      if (std::regex_search(line, m, std::regex(R"(\]: door (\d+)$)"))) ++seen[std::stoi(m[1])];
    }
  EXPECT_EQ(std::vector<int>(kDoors, 1), seen);
}

// Whatever is at the lock file's name instead of the door's own file (a
// symlink to another file or to nowhere, a directory, a FIFO, as root
// another user's file) is never written, followed or waited on: the door
// logs as well as it can without it, and the log still turns over.
TEST(DoorLog, ALockFileThatIsNotItsOwnIsNeverUsed) {
  struct Case {
    const char* name;
    void (*plant)(const std::string& lock, const std::string& victim);
  };
  const Case cases[] = {
      {"a symlink to another file",
       [](const std::string& lock, const std::string& victim) {
         ASSERT_EQ(0, symlink(victim.c_str(), lock.c_str()));
       }},
      {"a dangling symlink",
       [](const std::string& lock, const std::string& victim) {
         ASSERT_EQ(0, symlink((victim + ".new").c_str(), lock.c_str()));
       }},
      {"a directory",
       [](const std::string& lock, const std::string&) { mkdir(lock.c_str(), 0700); }},
      {"a FIFO", [](const std::string& lock, const std::string&) { mkfifo(lock.c_str(), 0600); }},
      {"a file the door's user can read and others too",
       [](const std::string& lock, const std::string&) {
         int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
         fchmod(fd, 0644);
         close(fd);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TempDir elsewhere;
    const std::string victim = elsewhere.Write("passwd", "root:x:0:0\n");
    const std::string log = dir.path() + "/addrex.log";
    c.plant(log + ".lock", victim);
    DoorLogAt at(log);
    AppendDoorLog("first");
    FillToTheLimit(log);
    AppendDoorLog(std::string(3000, 'y'));
    EXPECT_TRUE(Lines(FileText(log + ".1"))[0].ends_with("]: first"));
    EXPECT_TRUE(Lines(FileText(log))[0].ends_with(std::string(3000, 'y')));
    EXPECT_EQ("root:x:0:0\n", FileText(victim));
    EXPECT_FALSE(std::filesystem::exists(victim + ".new"));
  }
}

}  // namespace
