#include "platform/files/dos_path.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/files/text_file.h"
#include "platform/process/run_log.h"
#include "tests/fakes/error_pipe.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/temp_dir.h"

namespace {

std::string Backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

TEST(DosPath, DriveAndBackslashesWhereNothingExists) {
  struct Case {
    const char* dos;
    const char* linux;
  };
  const Case cases[] = {
      {"C:\\ADDREX-NO-SUCH-DIR\\", "/ADDREX-NO-SUCH-DIR/"},
      {"c:\\ADDREX-NO-SUCH-DIR\\DOOR.SYS", "/ADDREX-NO-SUCH-DIR/DOOR.SYS"},
      {"\\ADDREX-NO-SUCH-DIR\\\\X", "/ADDREX-NO-SUCH-DIR/X"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    EXPECT_EQ(c.linux, ResolveDosPath(c.dos));
  }
}

TEST(DosPath, ComponentsMatchIgnoringCase) {
  TempDir dir;
  dir.Write("home/bbs/node1/door.sys", "");
  dir.Write("home/bbs/Mixed.Cfg", "");
  const std::string& root = dir.path();
  struct Case {
    std::string dos;
    std::string linux;
  };
  const Case cases[] = {
      {root + "/HOME/BBS/NODE1/DOOR.SYS", root + "/home/bbs/node1/door.sys"},
      {"D:" + Backslashed(root) + "\\HOME\\BBS\\NODE1\\", root + "/home/bbs/node1/"},
      {root + "/home/BBS/mixed.cfg", root + "/home/bbs/Mixed.Cfg"},
      // From the first component that matches nothing, the rest is as written.
      {root + "/HOME/NODE2/DOOR.SYS", root + "/home/NODE2/DOOR.SYS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    EXPECT_EQ(c.linux, ResolveDosPath(c.dos));
  }
}

TEST(DosPath, AnExactMatchComesFirst) {
  TempDir dir;
  for (const char* name : {"Door.Sys", "DOOR.SYS", "door.sys"}) dir.Write(name, "");
  for (const char* name : {"Door.Sys", "DOOR.SYS", "door.sys"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(dir.path() + "/" + name, ResolveDosPath(dir.path() + "/" + name));
  }
}

TEST(DosPath, RelativeNamesResolveInTheCurrentDirectory) {
  TempDir dir;
  dir.Write("addrex.cfg", "");
  dir.Write("node1/DORINFO1.DEF", "");
  dir.Enter();
  EXPECT_EQ("addrex.cfg", ResolveDosPath("ADDREX.CFG"));
  EXPECT_EQ("node1/DORINFO1.DEF", ResolveDosPath("NODE1\\dorinfo1.def"));
}

// readdir() as a 32-bit build without large-file support meets it on XFS,
// overlayfs or under qemu-user: a few entries, then EOVERFLOW.
int gEntriesBeforeFailing = 0;
dirent* FailingReadDir(DIR* dir) {
  if (gEntriesBeforeFailing-- > 0) return readdir(dir);
  errno = EOVERFLOW;
  return nullptr;
}

struct ReadDirFailsAfter {
  explicit ReadDirFailsAfter(int entries) {
    gEntriesBeforeFailing = entries;
    SetReadDirForTest(FailingReadDir);
  }
  ~ReadDirFailsAfter() { SetReadDirForTest(nullptr); }
};

// A directory whose listing fails is no directory without the name: the
// lookup says which directory could not be read, opening gives access denied
// (5) instead of file not found, and the message that ends the door names it.
TEST(DosPath, AListingThatFailsIsReported) {
  TempDir dir;
  dir.Write("node1/door32.sys", "");
  dir.Write("node1/dorinfo1.def", "");
  const std::string unreadable =
      "the directory " + dir.path() + "/node1/ could not be read: " + std::strerror(EOVERFLOW);
  {
    ReadDirFailsAfter fails(0);
    EXPECT_EQ(dir.path() + "/node1/DOOR32.SYS", ResolveDosPath(dir.path() + "/node1/DOOR32.SYS"));
    EXPECT_EQ(unreadable, UnreadableDirectory());
    TextFile file;
    EXPECT_EQ(5, file.Open(PString(dir.path() + "/node1/DOOR32.SYS")));

    FreshDoor fresh;
    Platform().terminal = nullptr;  // headless
    ErrorPipe err;
    SetRunLogForTest(RecordSystemLog, err.write);
    RunLogEndMessage(PString("HEY! DOOR32.SYS Can't be opened for input!"));
    EXPECT_EQ("addrex: HEY! DOOR32.SYS Can't be opened for input! (" + unreadable + ")\n",
              err.Said());
  }
  // Part of a listing is not all of it: a second DORINFO*.DEF may be missed.
  for (int entries : {0, 1, 2, 3}) {
    SCOPED_TRACE(entries);
    ReadDirFailsAfter fails(entries);
    EXPECT_EQ("", LoneFileMatching(dir.path() + "/node1/", "DORINFO", ".DEF"));
    EXPECT_EQ(unreadable, UnreadableDirectory());
  }
  // Read in full, the same lookups find the files and note nothing.
  EXPECT_EQ(dir.path() + "/node1/door32.sys", ResolveDosPath(dir.path() + "/node1/DOOR32.SYS"));
  EXPECT_EQ("", UnreadableDirectory());
  EXPECT_EQ("dorinfo1.def", LoneFileMatching(dir.path() + "/node1/", "DORINFO", ".DEF"));
  EXPECT_EQ("", UnreadableDirectory());
}

}  // namespace
