#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/line/line_fd.h"
#include "platform/line/line_linux.h"
#include "tests/fakes/fd_helpers.h"

namespace {

// The line gets its own copy of the door's end, as a door inherits it; the
// test keeps `pair.door` as the BBS's copy of the same open socket.
std::unique_ptr<DescriptorLine> LineOn(int fd) {
  int copy = dup(fd);
  auto line = MakeHandleLine(copy, copy);
  return line;
}

std::string Drain(std::uint8_t count, DescriptorLine& line) {
  std::string got;
  std::uint8_t byte;
  while (got.size() < count && line.ReadByte(byte)) got += static_cast<char>(byte);
  return got;
}

}  // namespace

TEST(SocketLine, ChosenForASocket) {
  SocketPair pair;
  auto line = LineOn(pair.door);
  EXPECT_NE(nullptr, dynamic_cast<SocketLine*>(line.get()));
  EXPECT_TRUE(line->Init(2400));
  line->Deinit();
}

TEST(SocketLine, NotOpenDescriptorIsNoLine) {
  int fd = dup(0);
  close(fd);
  EXPECT_EQ(nullptr, OpenCallerLine(fd, 0));
  SocketLine line(fd, fd);
  EXPECT_FALSE(line.Init(0));
}

TEST(SocketLine, OutputQueuedUntilFlushAndBytesUnchanged) {
  SocketPair pair;
  auto line = LineOn(pair.door);
  ASSERT_TRUE(line->Init(0));
  const std::string out("a\r\n\x1b[0m\xff\x00z", 10);
  line->Write(out.substr(0, 4));
  line->Write(out.substr(4));
  EXPECT_FALSE(WaitReadable(pair.caller, 0));  // nothing sent before Flush
  line->Flush();
  EXPECT_EQ(out, ReadBytes(pair.caller, out.size()));
  EXPECT_EQ(0u, line->Queued());

  const std::string in("\x00\x1b\r\x7f\x03", 5);
  WriteAll(pair.caller, in);
  EXPECT_TRUE(line->DataReady());
  EXPECT_EQ(in, Drain(5, *line));
  EXPECT_FALSE(line->DataReady());
  std::uint8_t byte = 'q';
  EXPECT_FALSE(line->ReadByte(byte));
  line->Deinit();
}

TEST(SocketLine, CarrierGoesWhenCallerHasClosedAndKeysAreRead) {
  SocketPair pair;
  auto line = LineOn(pair.door);
  ASSERT_TRUE(line->Init(0));
  EXPECT_TRUE(line->CarrierPresent());
  WriteAll(pair.caller, "k");
  close(pair.caller);
  pair.caller = -1;
  EXPECT_TRUE(line->CarrierPresent());  // the key typed before hanging up still counts
  EXPECT_EQ("k", Drain(1, *line));
  EXPECT_FALSE(line->CarrierPresent());
  line->Deinit();
}

TEST(SocketLine, SendToGoneCallerIsDroppedQuietly) {
  SocketPair pair;
  auto line = LineOn(pair.door);
  ASSERT_TRUE(line->Init(0));
  close(pair.caller);
  pair.caller = -1;
  // SIGPIPE is not ignored in this process: a send that raised it would end
  // the test.
  line->Write(std::string(100000, 'x'));
  line->Flush();
  EXPECT_EQ(0u, line->Queued());
  EXPECT_FALSE(line->CarrierPresent());
  line->Deinit();
}

TEST(SocketLine, CallerWhoStopsReadingDoesNotHangFlush) {
  SocketPair pair;
  auto line = LineOn(pair.door);
  ASSERT_TRUE(line->Init(0));
  line->SetStallLimitMs(200);
  line->Write(std::string(4 << 20, 'x'));  // far more than the socket holds
  line->Flush();
  EXPECT_EQ(0u, line->Queued());
  EXPECT_FALSE(line->CarrierPresent());  // taken as gone
  line->Deinit();
}

TEST(SocketLine, SlowCallerGetsEverythingInOrder) {
  SocketPair pair;
  auto line = LineOn(pair.door);
  ASSERT_TRUE(line->Init(0));
  std::string out;
  for (int i = 0; out.size() < (1 << 20); ++i) out += std::to_string(i) + ",";
  std::string got;
  std::thread reader([&] {
    char buf[1024];
    while (got.size() < out.size()) {
      usleep(100);
      ssize_t n = read(pair.caller, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
  });
  line->Write(out);
  line->Flush();
  reader.join();
  EXPECT_TRUE(got == out);
  EXPECT_TRUE(line->CarrierPresent());
  line->Deinit();
}

TEST(SocketLine, DropCallShutsTheSocketBothWays) {
  SocketPair pair;
  auto line = LineOn(pair.door);
  ASSERT_TRUE(line->Init(0));
  line->DropCall();
  char c;
  ASSERT_TRUE(WaitReadable(pair.caller));
  EXPECT_EQ(0, read(pair.caller, &c, 1));  // the caller sees the call end
  EXPECT_FALSE(line->CarrierPresent());
  line->Deinit();
}

TEST(SocketLine, DeinitClosesOnlyTheDoorsDescriptor) {
  SocketPair pair;
  int flagsBefore = fcntl(pair.door, F_GETFL);
  auto line = LineOn(pair.door);
  int doorFd = line->readFd();
  ASSERT_TRUE(line->Init(0));
  WriteAll(pair.caller, "ab");
  std::uint8_t byte;
  ASSERT_TRUE(line->ReadByte(byte));
  line->Write("hello");
  line->Flush();
  EXPECT_EQ("hello", ReadBytes(pair.caller, 5));
  line->Deinit();

  EXPECT_EQ(-1, fcntl(doorFd, F_GETFD));              // closed in this process
  EXPECT_EQ(flagsBefore, fcntl(pair.door, F_GETFL));  // O_NONBLOCK never set
  // The BBS's end still carries the call both ways, type-ahead included.
  EXPECT_EQ("b", ReadBytes(pair.door, 1));
  WriteAll(pair.door, "back");
  EXPECT_EQ("back", ReadBytes(pair.caller, 4));
  WriteAll(pair.caller, "more");
  EXPECT_EQ("more", ReadBytes(pair.door, 4));
}

TEST(SocketLine, ReportedAsASocketLineByWhatTheCallerTypesOn) {
  SocketPair pair;
  PtyPair pty;
  int pipeFds[2];
  ASSERT_EQ(0, pipe(pipeFds));
  EXPECT_TRUE(MakeHandleLine(pair.door, pair.door)->IsSocketLine());
  // /H0 with a socket as standard input and something else as output.
  EXPECT_TRUE(MakeHandleLine(pair.door, pipeFds[1])->IsSocketLine());
  EXPECT_FALSE(MakeHandleLine(pty.slave, pty.slave)->IsSocketLine());
  EXPECT_FALSE(MakeHandleLine(pipeFds[0], pipeFds[1])->IsSocketLine());
  close(pipeFds[0]);
  close(pipeFds[1]);
}

// The caller channel reads a socket in blocks: it looks at what waits, and
// then takes exactly the bytes it used, so the rest stays for the BBS. A pipe
// cannot be looked into.
TEST(SocketLine, LooksAtABlockAndTakesOnlyWhatWasUsed) {
  SocketPair pair;
  auto line = LineOn(pair.door);
  ASSERT_TRUE(line->Init(0));
  std::uint8_t block[16];
  EXPECT_EQ(0, line->PeekBytes(block, sizeof block));  // nothing waits
  WriteAll(pair.caller, "\xff\xf1key and the rest");
  ASSERT_TRUE(WaitReadable(pair.door));
  ASSERT_EQ(16, line->PeekBytes(block, sizeof block));
  EXPECT_EQ("\xff\xf1key and the re", std::string(block, block + 16));
  EXPECT_EQ(16, line->PeekBytes(block, sizeof block));  // still there
  ASSERT_EQ(5u, line->ReadBytes(block, 5));
  EXPECT_EQ("\xff\xf1key", std::string(block, block + 5));
  EXPECT_EQ(" and the rest", ReadBytes(pair.door, 13));  // the BBS's copy reads on
  line->DropCall();
  EXPECT_EQ(0, line->PeekBytes(block, sizeof block));  // the call has ended

  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  PipeLine pipeLine(fds[0], fds[1]);
  EXPECT_EQ(-1, pipeLine.PeekBytes(block, sizeof block));
  close(fds[0]);
  close(fds[1]);
}
