/*
 * Passes argument vectors to SetCommandLine and reads the words back through ParamCount and
 * ParamStr, which share one process-wide list that each SetCommandLine call replaces.
 */
#include "platform/process/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CommandLine, SplitAtRunsOfBytesUpTo32) {
  struct Case {
    const char* name;
    std::vector<const char*> argv;  // after the program name
    std::vector<std::string> params;
  };
  // The control-byte text is split into several literals because \x takes in every hex digit after
  // it: \x01 directly followed by c would be the single byte 0x1c.
  const Case cases[] = {
      {"none", {}, {}},
      {"as given", {"/?", "/N1"}, {"/?", "/N1"}},
      {"blanks inside one", {" /L  /N2 "}, {"/L", "/N2"}},
      {"tabs and control bytes",
       {"a\tb\x01"
        "c\x1f"
        "d"},
       {"a", "b", "c", "d"}},
      {"empty and blank arguments", {"", "   ", "x"}, {"x"}},
      {"byte 33 and above kept", {"!\x7f\xff"}, {"!\x7f\xff"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetCommandLine skips element 0, so a program name has to stand there or the first argument
    // would be lost.
    std::vector<const char*> argv{"addrex"};
    argv.insert(argv.end(), c.argv.begin(), c.argv.end());
    SetCommandLine(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(static_cast<int>(c.params.size()), ParamCount());
    for (std::size_t i = 0; i < c.params.size(); ++i)
      EXPECT_EQ(c.params[i], ParamStr(static_cast<int>(i) + 1).str());
    EXPECT_EQ("", ParamStr(ParamCount() + 1));
    EXPECT_EQ("", ParamStr(0));
  }
}

TEST(CommandLine, LongArgumentsAreCutAt255) {
  std::string longArg(300, 'a');
  const char* argv[] = {"addrex", longArg.c_str()};
  SetCommandLine(2, argv);
  EXPECT_EQ(std::string(255, 'a'), ParamStr(1).str());
}

}  // namespace
