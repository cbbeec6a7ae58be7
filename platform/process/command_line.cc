#include "platform/process/command_line.h"

#include <string>
#include <vector>

namespace {
std::vector<std::string> gArgs;
}

void SetCommandLine(int argc, const char* const* argv) {
  gArgs.clear();
  // Linux has already split the line; an argument that holds blanks is split
  // again, as DOS would have split the whole line.
  for (int i = 1; i < argc; ++i) {
    std::string word;
    for (const char* p = argv[i]; *p; ++p) {
      if (static_cast<unsigned char>(*p) <= 32) {
        if (!word.empty()) gArgs.push_back(word);
        word.clear();
      } else {
        word += *p;
      }
    }
    if (!word.empty()) gArgs.push_back(word);
  }
}

int ParamCount() {
  return static_cast<int>(gArgs.size());
}

PString ParamStr(int n) {
  if (n < 1 || n > ParamCount()) return PString();
  return PString(gArgs[n - 1]);
}
