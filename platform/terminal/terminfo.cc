#include "platform/terminal/terminfo.h"

#include <term.h>

namespace {
bool gLoaded = false;
bool gTried = false;
}  // namespace

bool LoadTerminfo(int fd) {
  if (!gTried) {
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
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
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
