#include "platform/line/line_linux.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/line/line_fd.h"

CallerLine* OpenCallerLine(int handle, int commPort) {
  // The line lives until the program ends; a later open (tests) replaces it.
  static std::unique_ptr<DescriptorLine> line;
  if (handle >= 0) {
    // /H0: the caller types on standard input and reads standard output.
    int readFd = handle;
    int writeFd = handle == 0 ? 1 : handle;
    if (!DescriptorOpen(readFd) || !DescriptorOpen(writeFd)) return nullptr;
    line = MakeHandleLine(readFd, writeFd);
  } else {
    if (commPort < 0) return nullptr;
    line = std::make_unique<TerminalLine>("/dev/ttyS" + std::to_string(commPort));
  }
  return line.get();
}

const char* DescriptorKind(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return "not open";
  if (S_ISSOCK(st.st_mode)) return "socket";
  if (isatty(fd)) return "terminal";
  if (S_ISFIFO(st.st_mode)) return "pipe";
  return "file";
}
