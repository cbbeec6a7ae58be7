#include "app/gnu_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace {

// Runs AnswerGnuOption on `args` (after the program name); what it wrote, or
// nullopt-like "-" when it did not answer.
std::string Answer(std::vector<const char*> args) {
  args.insert(args.begin(), "addrex");
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  bool answered = AnswerGnuOption(static_cast<int>(args.size()), args.data(), out);
  std::fclose(out);
  std::string written(text, size);
  std::free(text);
  return answered ? written : "-" + written;
}

TEST(GnuOptions, VersionAndHelpOnStandardOutput) {
  // The build's version: 1.0, 1.0+git<commits>.<commit> from a checkout, or the one given.
  const std::string version = Answer({"--version"});
  EXPECT_TRUE(std::regex_match(version, std::regex(R"(addrex 1\.0([+~][0-9A-Za-z.+~]+)?\n)")))
      << version;
  EXPECT_EQ(kGnuHelpText, Answer({"--help"}));
  EXPECT_EQ(kGnuHelpText, Answer({"/N1", "--help", "--version"}));  // the first one wins
  EXPECT_EQ(version, Answer({"--version", "--help"}));
}

TEST(GnuOptions, EverythingElseIsTheDoors) {
  for (const char* arg : {"/?", "-h", "--HELP", "--helpx", "-version", "/H0", "help"}) {
    SCOPED_TRACE(arg);
    EXPECT_EQ("-", Answer({arg}));
  }
  EXPECT_EQ("-", Answer({}));
}

TEST(GnuOptions, HelpListsEveryOption) {
  const std::string help = kGnuHelpText;
  for (const char* option :
       {"/D<path>", "/N<node>", "/H<fd>", "/T[0|1]", "/U[0|1|A]", "/UA", "/L ", "/B<rate>", "/? ",
        "--help", "--version", "DOOR32.SYS", "/H0", "addrex.log", "DORINFO*.DEF", "addrex.ports",
        "rtscts", "ADDREX_LOCK_DIR"}) {
    SCOPED_TRACE(option);
    EXPECT_NE(std::string::npos, help.find(option));
  }
  // Plain text a terminal or a man-page reader takes as it is.
  for (char c : help) EXPECT_TRUE(c == '\n' || (c >= 32 && c < 127)) << int(c);
  std::size_t start = 0;
  while (start < help.size()) {
    std::size_t end = help.find('\n', start);
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
