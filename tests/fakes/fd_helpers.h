// Small helpers for tests that use real kernel objects (socketpairs, pipes,
// pseudo-terminals) as the caller's line. The waits here only guard against
// a hang; nothing is timed.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

// Reads from `fd` until `want` bytes have come, the far end has closed, or
// `guardMs` passes without a byte.
inline std::string ReadBytes(int fd, std::size_t want, int guardMs = 20000) {
  std::string got;
  char buf[4096];
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, guardMs) <= 0) break;
    ssize_t n = read(fd, buf, sizeof buf < want - got.size() ? sizeof buf : want - got.size());
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// Reads until `marker` has come (true), or the far end closes or `guardMs`
// passes without a byte (false). Everything read is appended to `got`.
inline bool ReadUntil(int fd, std::string_view marker, std::string& got, int guardMs = 20000) {
  char buf[4096];
  while (got.find(marker) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, guardMs) <= 0) return false;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// Waits until `fd` is readable (or hung up); false after `guardMs`.
inline bool WaitReadable(int fd, int guardMs = 20000) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, guardMs) > 0;
}

// What is still to read from `fd` until it stays quiet for 200 ms. The BBS
// keeps its end of the line open, so there is no end of file: take what came.
inline std::string ReadRest(int fd) {
  std::string got;
  while (WaitReadable(fd, 200)) {
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// What is still to read from the master side of a pseudo-terminal whose
// program has ended, while the test keeps its slave side open. The kernel
// moves what was written on the slave to the master a moment later (a worker
// does), so a pause says nothing: a mark is written on the slave after the
// program's bytes and everything is in once the mark has come (it is not
// returned). `guardMs` only bounds a hang.
inline std::string ReadRestOfTerminal(int master, int slave, int guardMs = 20000);

inline void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

inline std::string ReadRestOfTerminal(int master, int slave, int guardMs) {
  // An APC string: no terminal shows it, and it has no byte that output
  // processing changes.
  static constexpr std::string_view kMark = "\x1b_end of the test's wait\x1b\\";
  WriteAll(slave, kMark);
  std::string got;
  char buf[4096];
  while (got.find(kMark) == std::string::npos) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, guardMs) <= 0) return got;
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return got;
    got.append(buf, static_cast<std::size_t>(n));
  }
  got.erase(got.find(kMark), kMark.size());
  return got;
}

// True when the two settings are the same in every field a program sets.
inline bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// A pseudo-terminal pair: `master` is the BBS's side, `slave` the door's.
struct PtyPair {
  PtyPair() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) master = slave = -1;
  }
  ~PtyPair() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;
  int master = -1;
  int slave = -1;
};

// A socketpair: `caller` is the caller's end, `door` the end the BBS hands on.
struct SocketPair {
  SocketPair() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0) {
      caller = sv[0];
      door = sv[1];
    }
  }
  ~SocketPair() {
    if (caller >= 0) close(caller);
    if (door >= 0) close(door);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;
  int caller = -1;
  int door = -1;
};

// A loopback socket of `type` (SOCK_STREAM, SOCK_DGRAM) bound to a free port,
// its address in `address`; -1 when that fails.
inline int LoopbackSocket(int type, sockaddr_in& address) {
  int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}
