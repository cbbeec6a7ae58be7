// The caller on inherited pipes (or any descriptor that is neither a socket
// nor a terminal, such as /H0 with a file as standard input). The pipes are
// shared with the BBS, so they stay blocking: writes wait for room with
// poll() and then write at most PIPE_BUF bytes, which a pipe with room takes
// without blocking.
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/line/line_fd.h"

bool PipeLine::Init(std::uint32_t) {
  return DescriptorOpen(readFd_) && (writeFd_ == readFd_ || DescriptorOpen(writeFd_));
}

void PipeLine::Deinit() {
  queue_.clear();
  CloseDescriptors();
}

bool PipeLine::CarrierPresent() {
  if (gone_ || readFd_ < 0) return false;
  // The writer has closed: gone once what it wrote has been read.
  short revents = PollNow(readFd_, POLLIN);
  if (revents & (POLLERR | POLLNVAL)) return false;
  if ((revents & POLLHUP) && !DataReady()) return false;
  // The reader of our output has closed its end.
  if (writeFd_ != readFd_ && (PollNow(writeFd_, 0) & (POLLERR | POLLNVAL))) return false;
  return true;
}

void PipeLine::DropCall() {
  gone_ = true;
}

long PipeLine::WriteSome(std::string_view bytes) {
  short revents = PollNow(writeFd_, POLLOUT);
  // POLLERR: no reader is left; writing would only raise SIGPIPE.
  if (revents & (POLLERR | POLLNVAL)) return -1;
  if (!(revents & POLLOUT)) return 0;
  std::size_t n = bytes.size() < PIPE_BUF ? bytes.size() : PIPE_BUF;
  ssize_t written = write(writeFd_, bytes.data(), n);
  if (written >= 0) return written;
  if (errno == EINTR || errno == EAGAIN) return 0;
  return -1;  // EPIPE: the reader has gone
}
