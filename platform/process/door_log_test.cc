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

}  // namespace
