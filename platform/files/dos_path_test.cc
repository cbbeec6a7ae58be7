#include "platform/files/dos_path.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
