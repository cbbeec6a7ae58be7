// The caller on an inherited connected socket (a telnet or SSH front end of
// the BBS). The socket's open file is shared with the BBS, so nothing on it
// is changed: every call says for itself that it must not wait
// (MSG_DONTWAIT) and must not raise SIGPIPE (MSG_NOSIGNAL).
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/line/line_fd.h"

bool SocketLine::Init(std::uint32_t) {
  return DescriptorOpen(readFd_) && (writeFd_ == readFd_ || DescriptorOpen(writeFd_));
}

void SocketLine::Deinit() {
  queue_.clear();
  CloseDescriptors();
}

bool SocketLine::CarrierPresent() {
  if (gone_ || readFd_ < 0) return false;
  short revents = PollNow(readFd_, POLLIN | POLLRDHUP);
  if (revents & (POLLERR | POLLNVAL)) return false;
  if (!(revents & (POLLRDHUP | POLLHUP))) return true;
  // The far end has closed its side. Keys it sent before are still
  // delivered: the carrier counts as gone once nothing is left to read.
  char byte;
  ssize_t n = recv(readFd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n > 0;
}

void SocketLine::DropCall() {
  if (readFd_ < 0) return;
  shutdown(readFd_, SHUT_RDWR);
  if (writeFd_ != readFd_) shutdown(writeFd_, SHUT_RDWR);
  gone_ = true;
}

long SocketLine::WriteSome(std::string_view bytes) {
  for (;;) {
    ssize_t n = send(writeFd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) return 0;
    return -1;  // EPIPE, ECONNRESET, ...: the caller has gone
  }
}

bool SocketLine::PeekByte(std::uint8_t& byte) {
  return PeekBytes(&byte, 1) == 1;
}

long SocketLine::PeekBytes(std::uint8_t* bytes, std::size_t size) {
  if (gone_ || readFd_ < 0) return 0;
  ssize_t n;
  do {
    n = recv(readFd_, bytes, size, MSG_PEEK | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  return n > 0 ? n : 0;
}

std::size_t SocketLine::ReadBytes(std::uint8_t* bytes, std::size_t size) {
  if (gone_ || readFd_ < 0) return 0;
  std::size_t count = 0;
  while (count < size) {
    ssize_t n = recv(readFd_, bytes + count, size - count, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    count += static_cast<std::size_t>(n);
  }
  return count;
}
