// A pipe that stands for standard error: the door writes to `write`, the test
// holds the reading end and reads back everything that was said.
#pragma once

#include <unistd.h>

#include <string>

#include "tests/fakes/fd_helpers.h"

struct ErrorPipe {
  ErrorPipe() {
    int fds[2];
    if (pipe(fds) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~ErrorPipe() {
    if (read >= 0) close(read);
    if (write >= 0) close(write);
  }
  ErrorPipe(const ErrorPipe&) = delete;
  ErrorPipe& operator=(const ErrorPipe&) = delete;
  // Everything written, once the writing end is closed (up to 64 KiB).
  std::string Said() {
    close(write);
    write = -1;
    return ReadBytes(read, 65536, 200);
  }
  int read = -1;
  int write = -1;
};
