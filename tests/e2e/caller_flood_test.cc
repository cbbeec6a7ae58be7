// A caller who floods the line with telnet commands, end to end with the
// built door on a socket handed over as /H3: the door drains the flood in
// blocks, acts on a signal in the middle of it, takes the key that follows it
// and leaves what comes after the key for the BBS. The waits in here only
// guard against a hang; nothing is timed.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/fakes/door_call.h"
#include "tests/fakes/door_process.h"
#include "tests/fakes/fd_helpers.h"
#include "tests/fakes/test_node.h"

namespace {

using namespace std::string_literals;

const std::string kIacNop = "\xff\xf1"s;
// What follows the caller's key: the final clear in the terminal's own
// colours, then the exit's colour reset.
const std::string kAfterKey = "\x1b[0m\x1b[2J\x1b[H\x1b[0m";
const std::string kReset = "\x1b[0m";
// Long enough for any end here; a door that is still running after it hangs.
constexpr int kGuardMs = 20000;

// Sends `unit` again and again into `fd` from a thread of its own, as fast as
// the line takes it: without end, or `total` bytes of it and then `tail`.
// Never blocks for long, so Stop ends it whatever the far end does.
class Flooder {
 public:
  Flooder(int fd, std::string unit, std::size_t total = 0, std::string tail = "")
      : fd_(fd), total_(total), tail_(std::move(tail)) {
    while (chunk_.size() < 65536) chunk_ += unit;
    thread_ = std::thread([this] { Run(); });
  }
  ~Flooder() { Stop(); }
  Flooder(const Flooder&) = delete;
  Flooder& operator=(const Flooder&) = delete;

  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // True once `bytes` have gone out; false after `guardMs`.
  bool WaitSent(std::size_t bytes, int guardMs) const {
    long long deadline = DoorProcess::NowMs() + guardMs;
    while (sent_ < bytes) {
      if (DoorProcess::NowMs() >= deadline) return false;
      usleep(2000);
    }
    return true;
  }
  // True when the whole flood and its tail went out.
  bool Done() const { return done_; }

 private:
  void Run() {
    std::size_t offset = 0;  // within chunk_, so that no unit is ever cut
    while (!stop_ && (total_ == 0 || sent_ < total_)) {
      std::size_t size = chunk_.size() - offset;
      if (total_ > 0 && total_ - sent_ < size) size = total_ - sent_;
      long n = SendSome(chunk_.data() + offset, size);
      if (n < 0) return;
      offset = (offset + static_cast<std::size_t>(n)) % chunk_.size();
      sent_ += static_cast<std::size_t>(n);
    }
    for (std::size_t at = 0; !stop_ && at < tail_.size();) {
      long n = SendSome(tail_.data() + at, tail_.size() - at);
      if (n < 0) return;
      at += static_cast<std::size_t>(n);
    }
    done_ = !stop_;
  }
  // What one send took (0 when the line had no room for 50 ms), -1 on error.
  // A pipe (no socket) is written to; it must be non-blocking.
  long SendSome(const char* bytes, std::size_t size) {
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, 50) <= 0) return 0;
    ssize_t n =
        pipe_ ? write(fd_, bytes, size) : send(fd_, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) {
      pipe_ = true;
      return 0;
    }
    if (n < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
    return n;
  }

  int fd_;
  bool pipe_ = false;
  std::size_t total_;
  std::string tail_;
  std::string chunk_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<std::size_t> sent_{0};
  std::thread thread_;
};

}  // namespace

// SIGTERM while a caller streams IAC NOP as fast as the line takes it: the
// door ends at once and in order (143, the colour reset last, the BBS's end
// of the line still open), not once the flood stops.
TEST(FaultTelnetFlood, SigtermEndsTheDoorInOrder) {
  SocketPair line;
  DoorCall call(line.door, line.caller, DoorProcess::LineAs::kDescriptor3, {"/H3"});
  ASSERT_TRUE(call.ReadToPrompt());
  Flooder flood(line.caller, kIacNop);
  // Far more than the line holds has gone out: the door is draining it.
  ASSERT_TRUE(flood.WaitSent(1 << 20, kGuardMs));
  kill(call.door.pid(), SIGTERM);
  EXPECT_EQ(143, call.door.WaitForExit(kGuardMs));
  EXPECT_FALSE(call.door.EndedBySignal());
  flood.Stop();
  call.stream += ReadRest(line.caller);
  const std::string reviewed = ReviewedStream();
  EXPECT_EQ(reviewed.substr(0, reviewed.size() - kAfterKey.size()) + kReset, call.stream);
  WriteAll(line.door, "back at the BBS");
  EXPECT_EQ("back at the BBS", ReadBytes(line.caller, 15));
}

// 8 MiB of IAC NOP, then Enter and the caller's next keys: the door takes the
// flood and the Enter (with its NUL) and ends normally; the BBS reads on
// from the next key.
TEST(FaultTelnetFlood, EightMebibytesOfCommandsThenEnter) {
  SocketPair line;
  DoorCall call(line.door, line.caller, DoorProcess::LineAs::kDescriptor3, {"/H3"});
  ASSERT_TRUE(call.ReadToPrompt());
  Flooder flood(line.caller, kIacNop, 8 << 20, "\r\0menu"s);
  EXPECT_EQ(0, call.door.WaitForExit(kGuardMs));
  flood.Stop();
  EXPECT_TRUE(flood.Done());
  call.stream += ReadRest(line.caller);
  EXPECT_EQ(ReviewedStream(), call.stream);
  EXPECT_EQ("menu", ReadBytes(line.door, 4));
  EXPECT_EQ("", ReadBytes(line.door, 1, 100));
}

// The caller's line for /UA: a socket handed over as /H3, or two pipes as
// standard input and output (/H0). The door is started on it at once.
struct ProbedLine {
  explicit ProbedLine(bool pipes) {
    WriteTestNode(node);
    if (!pipes) {
      door =
          std::make_unique<DoorProcess>(node.path(), socket.door, DoorProcess::LineAs::kDescriptor3,
                                        std::vector<std::string>{"/H3", "/UA"});
      callerIn = callerOut = socket.caller;
      return;
    }
    if (pipe(toDoor) != 0 || pipe(fromDoor) != 0) return;
    fcntl(toDoor[1], F_SETFL, O_NONBLOCK);
    door = std::make_unique<DoorProcess>(node.path(), toDoor[0], DoorProcess::LineAs::kStandardIo,
                                         std::vector<std::string>{"/H0", "/UA"}, -1, fromDoor[1]);
    close(fromDoor[1]);
    callerIn = fromDoor[0];
    callerOut = toDoor[1];
  }
  ~ProbedLine() {
    for (int fd : {toDoor[0], toDoor[1], fromDoor[0]})
      if (fd >= 0) close(fd);
  }
  ProbedLine(const ProbedLine&) = delete;
  ProbedLine& operator=(const ProbedLine&) = delete;

  TempDir node;
  SocketPair socket;
  int toDoor[2] = {-1, -1};
  int fromDoor[2] = {-1, -1};
  std::unique_ptr<DoorProcess> door;
  int callerIn = -1;   // what the door sends
  int callerOut = -1;  // what the caller types
};

// The most bytes that the line from the caller's end `fd` holds before the
// door reads any: a pipe's size, or a socket's send and receive buffers.
std::size_t LineHolds(int fd) {
  int size = fcntl(fd, F_GETPIPE_SZ);
  if (size > 0) return static_cast<std::size_t>(size);
  int send = 0, receive = 0;
  socklen_t length = sizeof send;
  getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send, &length);
  length = sizeof receive;
  getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive, &length);
  return static_cast<std::size_t>(send) + static_cast<std::size_t>(receive);
}

// A caller who types without pause while /UA waits for the terminal's
// answer on a pipe line, where the wait reads the keys: SIGTERM ends the
// door at once and in order (143, the colour reset after the probe), not
// once the flood stops. The door's clock is held, so the probe's second never
// runs out: the door is in the probe's wait until the signal, however long
// the flood takes.
TEST(FaultKeyFlood, SigtermWhileTheProbeWaits) {
  HeldDoorClock held;
  ProbedLine line(true);
  ASSERT_TRUE(line.door);
  std::string stream;
  ASSERT_TRUE(ReadUntil(line.callerIn, "\x1b[6n", stream));
  Flooder flood(line.callerOut, "a");
  // More than the line holds has gone out: the probe is taking the flood.
  ASSERT_TRUE(flood.WaitSent(LineHolds(line.callerOut) + (64 << 10), kGuardMs));
  kill(line.door->pid(), SIGTERM);
  EXPECT_EQ(143, line.door->WaitForExit(kGuardMs));
  EXPECT_FALSE(line.door->EndedBySignal());
  flood.Stop();
  stream += ReadRest(line.callerIn);
  EXPECT_EQ(kProbeRequest + kReset, stream);
}

// On a socket the wait takes no key past the first, as the key wait does: a
// key flood ends the wait at once, and the door ends on the first key by
// itself, leaving the rest of the flood on the line for the BBS.
TEST(FaultKeyFlood, KeyFloodOnASocketEndsTheProbeAtOnce) {
  ProbedLine line(false);
  ASSERT_TRUE(line.door);
  std::string stream;
  ASSERT_TRUE(ReadUntil(line.callerIn, "\x1b[6n", stream));
  Flooder flood(line.callerOut, "a");
  EXPECT_EQ(0, line.door->WaitForExit(kGuardMs));
  flood.Stop();
  stream += ReadRest(line.callerIn);
  const std::string end = "\x1b[2J\x1b[H\x1b[0m";
  ASSERT_LE(end.size(), stream.size());
  EXPECT_EQ(end, stream.substr(stream.size() - end.size()));
}
