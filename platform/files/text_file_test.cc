#include "platform/files/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/temp_dir.h"

namespace {

// Every line up to two past the end, with the result of each read.
std::vector<std::string> ReadAll(const std::string& path, std::size_t lines) {
  TextFile file;
  EXPECT_EQ(0, file.Open(PString(path)));
  std::vector<std::string> got;
  for (std::size_t i = 0; i < lines; ++i) {
    PString line;
    EXPECT_EQ(0, file.ReadLine(line));
    got.push_back(line.str());
  }
  EXPECT_EQ(0, file.Close());
  return got;
}

TEST(TextFile, LineEndsAndTheEndOfTheFile) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> lines;  // read one by one, past the end too
  };
  const std::string longLine(300, 'x');
  const Case cases[] = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two", "", ""}},
      {"LF", "one\ntwo\n", {"one", "two", "", ""}},
      {"CR", "one\rtwo\r", {"one", "two", "", ""}},
      {"mixed, no end on the last line", "a\r\nb\nc\rd", {"a", "b", "c", "d", ""}},
      {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
      {"empty lines", "\r\n\r\nz", {"", "", "z"}},
      {"Ctrl-Z ends the file", "a\r\nb\x1a\r\nc\r\n", {"a", "b", "", ""}},
      {"Ctrl-Z after CR",
       "a\r\x1a"
       "b",
       {"a", "", ""}},
      {"long line cut at 255, rest skipped",
       longLine + "\r\nnext",
       {longLine.substr(0, 255), "next", ""}},
      {"empty file", "", {"", ""}},
      {"code page 437 bytes pass", "\xb0\xdb\x01\x7f\r\n", {"\xb0\xdb\x01\x7f", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.Write("file.txt", c.content);
    EXPECT_EQ(c.lines, ReadAll(path, c.lines.size()));
  }
}

TEST(TextFile, OpenResultsAreDosErrorNumbers) {
  TempDir dir;
  dir.Write("sub/file.txt", "x");
  struct Case {
    const char* name;
    std::string dosName;
    int result;
  };
  const Case cases[] = {
      {"found, any case", dir.DosPath() + "SUB\\FILE.TXT", 0},
      {"a directory", dir.DosPath() + "SUB", 5},
      {"a directory with its backslash", dir.DosPath() + "SUB\\", 5},
      {"missing file", dir.DosPath() + "SUB\\NONE.TXT", 2},
      {"missing directory", dir.DosPath() + "NONE\\FILE.TXT", 3},
      {"a file used as a directory", dir.DosPath() + "SUB\\FILE.TXT\\X", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextFile file;
    EXPECT_EQ(c.result, file.Open(PString(c.dosName)));
  }
}

TEST(TextFile, NotOpen) {
  TempDir dir;
  std::string path = dir.Write("file.txt", "x\r\n");
  TextFile file;
  PString line("stale");
  EXPECT_EQ(103, file.ReadLine(line));
  EXPECT_EQ("", line);
  EXPECT_EQ(103, file.Close());
  EXPECT_EQ(2, file.Open(PString(dir.DosPath() + "NONE.TXT")));
  EXPECT_EQ(103, file.ReadLine(line));
  EXPECT_EQ(0, file.Open(PString(path)));
  EXPECT_EQ(0, file.Close());
  EXPECT_EQ(103, file.Close());
}

// A line that never ends is a read error once it runs kMaxSkipped bytes past
// the cut; up to there it is an ordinary long line. The bound stays the same
// whether the bytes come in one read or many.
TEST(TextFile, ALineThatNeverEndsIsAReadError) {
  struct Case {
    const char* name;
    std::string content;
    int result;
    std::string line;
  };
  const long most = 255 + TextFile::kMaxSkipped;
  const Case cases[] = {
      {"100,000 bytes", std::string(100000, 'x') + "\r\n", 0, std::string(255, 'x')},
      {"at the bound, then its end", std::string(most, 'x') + "\n", 0, std::string(255, 'x')},
      {"one past the bound", std::string(most + 1, 'x'), 100, std::string(255, 'x')},
      {"NUL bytes past the bound", std::string(most + 4096, '\0'), 100, std::string(255, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.Write("file.txt", c.content);
    TextFile file;
    ASSERT_EQ(0, file.Open(PString(path)));
    PString line;
    EXPECT_EQ(c.result, file.ReadLine(line));
    EXPECT_EQ(c.line, line.str());
  }
  // A device that never ends a line: every byte of /dev/zero is a NUL.
  TextFile zero;
  ASSERT_EQ(0, zero.Open(PString("/dev/zero")));
  PString line;
  EXPECT_EQ(100, zero.ReadLine(line));
  EXPECT_EQ(100, zero.ReadLine(line));  // the error stays
}

}  // namespace
