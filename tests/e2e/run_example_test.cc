// scripts/run-example as a newcomer runs it: each step says what it does on
// a line of its own before it takes it, and the build shows its progress.
// The packages and the build are stand-ins here (scripts/install-deps and a
// cmake first on PATH that only say they ran), so the steps are what is
// tested, not the build.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/fakes/temp_dir.h"

namespace {

void WriteProgram(const TempDir& dir, const std::string& name, const std::string& text) {
  std::filesystem::permissions(dir.Write(name, text), std::filesystem::perms::owner_all);
}

std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  pclose(pipe);
  return out;
}

}  // namespace

TEST(RunExample, SaysEachStepBeforeItTakesIt) {
  TempDir tree;
  std::ifstream script(std::string(ADDREX_SOURCE_DIR) + "/scripts/run-example");
  std::stringstream text;
  text << script.rdbuf();
  WriteProgram(tree, "scripts/run-example", text.str());
  WriteProgram(tree, "scripts/install-deps", "#!/bin/sh\necho 'install-deps: nothing missing'\n");
  // Configuring says nothing worth showing; the build prints its progress,
  // and leaves a door that says where it runs.
  WriteProgram(tree, "bin/cmake",
               "#!/bin/sh\n"
               "if [ \"$1\" = --build ]; then\n"
               "  echo '[100%] Built target addrex'\n"
               "  printf '#!/bin/sh\\necho \"addrex $* in $PWD\"\\n' >\"$2/addrex\"\n"
               "  chmod +x \"$2/addrex\"\n"
               "else\n"
               "  mkdir -p \"$4\"; echo '-- Configuring done'\n"
               "fi\n");
  for (const char* name : {"addrex.cfg", "DOOR.SYS", "DORINFO1.DEF", "DOOR32.SYS"})
    tree.Write(std::string("examples/") + name, "");
  const std::string node = tree.path() + "/build/example-node";
  EXPECT_EQ(
      "run-example: checking the Debian packages that the build needs (installing any that "
      "are missing)\n"
      "install-deps: nothing missing\n"
      "run-example: configuring build/ (CMake, Release)\n"
      "run-example: building addrex in build/ (a minute or more the first time; the "
      "percentage is CMake's)\n"
      "[100%] Built target addrex\n"
      "run-example: running build/addrex /L in a fresh copy of examples/, " +
          node + "\naddrex /L in " + node + "\n",
      Output("PATH='" + tree.path() + "/bin':\"$PATH\" '" + tree.path() +
             "/scripts/run-example' /L 2>&1"));
}
