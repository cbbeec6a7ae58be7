/*
 * Answers capability queries from the terminfo entry. The lookups return data only after
 * LoadTerminfo has succeeded, since they test gLoaded, while TerminfoExpand and WithoutPadding
 * work on the text they are given.
 */
#include "platform/terminal/terminfo.h"

#include <term.h>

namespace {
bool gLoaded = false;
bool gTried = false;
}  // namespace

bool LoadTerminfo(int fd) {
  if (!gTried) {
    // Set before the attempt, so a failure is kept too and later calls ignore their fd.
    gTried = true;
    int error = 0;
    // With an error pointer setupterm reports failure instead of printing it.
    gLoaded = setupterm(nullptr, fd, &error) == 0;  // OK
  }
  return gLoaded;
}

std::string TerminfoString(const char* name) {
  if (!gLoaded) return {};
  const char* value = tigetstr(name);
  // The -1 pointer means the name is no string capability; null means it is absent.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return WithoutPadding(value);
}

std::string WithoutPadding(std::string_view capability) {
  std::string out;
  std::size_t i = 0;
  while (i < capability.size()) {
    // $<delay>: digits with an optional decimal point, then * and / flags.
    if (capability.compare(i, 2, "$<") == 0) {
      std::size_t end = capability.find('>', i + 2);
      if (end != std::string_view::npos &&
          capability.substr(i + 2, end - i - 2).find_first_not_of("0123456789.*/") ==
              std::string_view::npos &&
          end > i + 2) {
        i = end + 1;
        continue;
      }
    }
    out += capability[i++];
  }
  return out;
}

int TerminfoNumber(const char* name) {
  if (!gLoaded) return -1;
  int value = tigetnum(name);
  return value < 0 ? -1 : value;
}

bool TerminfoFlag(const char* name) {
  return gLoaded && tigetflag(name) > 0;
}

std::string TerminfoExpand(const std::string& capability, int p1, int p2) {
  if (capability.empty()) return {};
  const char* expanded = tiparm(capability.c_str(), p1, p2);
  return expanded ? expanded : "";
}
