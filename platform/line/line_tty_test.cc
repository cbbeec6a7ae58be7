#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/line/line_fd.h"
#include "platform/line/line_linux.h"
#include "tests/fakes/fd_helpers.h"

namespace {

// The door's copy of the BBS's pseudo-terminal (slave side); the test keeps
// `pty.slave` as the BBS's copy and `pty.master` as the caller's side.
std::unique_ptr<DescriptorLine> LineOn(int fd) {
  int copy = dup(fd);
  return MakeHandleLine(copy, copy);
}

}  // namespace

TEST(TerminalLine, ChosenForATerminal) {
  PtyPair pty;
  auto line = LineOn(pty.slave);
  EXPECT_NE(nullptr, dynamic_cast<TerminalLine*>(line.get()));
}

TEST(TerminalLine, RawModeSetAndRestoredExactly) {
  PtyPair pty;
  termios before;
  ASSERT_EQ(0, tcgetattr(pty.slave, &before));
  int flagsBefore = fcntl(pty.slave, F_GETFL);
  auto line = LineOn(pty.slave);
  ASSERT_TRUE(line->Init(2400));

  termios raw;
  ASSERT_EQ(0, tcgetattr(pty.slave, &raw));
  EXPECT_EQ(0u, raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
  EXPECT_EQ(0u, raw.c_oflag & OPOST);
  EXPECT_EQ(0u, raw.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP));
  EXPECT_EQ(static_cast<tcflag_t>(CS8), raw.c_cflag & CSIZE);
  EXPECT_EQ(0u, raw.c_cflag & (PARENB | CSTOPB));
  EXPECT_EQ(B2400, cfgetospeed(&raw));
  EXPECT_EQ(1, raw.c_cc[VMIN]);
  EXPECT_FALSE(dynamic_cast<TerminalLine*>(line.get())->HasModemLines());

  int doorFd = line->readFd();
  line->Deinit();
  termios after;
  ASSERT_EQ(0, tcgetattr(pty.slave, &after));
  EXPECT_TRUE(SameSettings(before, after));
  EXPECT_EQ(flagsBefore, fcntl(pty.slave, F_GETFL));  // O_NONBLOCK never set
  EXPECT_EQ(-1, fcntl(doorFd, F_GETFD));
}

TEST(TerminalLine, BytesPassUnchangedBothWays) {
  PtyPair pty;
  auto line = LineOn(pty.slave);
  ASSERT_TRUE(line->Init(38400));
  const std::string out("a\r\nb\n\x03\x1a\xff\x00", 10);
  line->Write(out);
  line->Flush();
  EXPECT_EQ(out, ReadBytes(pty.master, out.size()));

  // Ctrl-C, CR, DEL, XON, XOFF, Ctrl-Z: keys, not signals or edits.
  const std::string in("\x03\r\x7f\x11\x13\x1a", 6);
  WriteAll(pty.master, in);
  ASSERT_TRUE(WaitReadable(pty.slave));
  std::string got;
  std::uint8_t byte;
  while (got.size() < in.size()) {
    if (!line->ReadByte(byte)) {
      WaitReadable(pty.slave);  // the terminal may pass the rest on later
      if (!line->DataReady()) break;
      continue;
    }
    got += static_cast<char>(byte);
  }
  EXPECT_EQ(in, got);
  EXPECT_TRUE(line->CarrierPresent());
  line->Deinit();
}

TEST(TerminalLine, CarrierGoesWhenTheOtherSideCloses) {
  PtyPair pty;
  auto line = LineOn(pty.slave);
  ASSERT_TRUE(line->Init(0));
  EXPECT_TRUE(line->CarrierPresent());
  close(pty.master);
  pty.master = -1;
  EXPECT_FALSE(line->CarrierPresent());
  // Output for the gone caller is dropped without harm.
  line->Write(std::string(100000, 'x'));
  line->Flush();
  EXPECT_EQ(0u, line->Queued());
  line->Deinit();
}

TEST(TerminalLine, CallerWhoStopsReadingDoesNotHangFlush) {
  PtyPair pty;
  auto line = LineOn(pty.slave);
  ASSERT_TRUE(line->Init(0));
  line->SetStallLimitMs(300);
  line->Write(std::string(1 << 20, 'x'));  // far more than the terminal holds
  line->Flush();
  EXPECT_EQ(0u, line->Queued());
  EXPECT_FALSE(line->CarrierPresent());  // taken as gone
  line->Deinit();
}

TEST(TerminalLine, DropCallEndsTheCallForTheDoor) {
  PtyPair pty;
  auto line = LineOn(pty.slave);
  ASSERT_TRUE(line->Init(0));
  line->DropCall();
  EXPECT_FALSE(line->CarrierPresent());
  line->Deinit();
}

TEST(TerminalLine, BbsSideStillUsableAfterDeinit) {
  PtyPair pty;
  auto line = LineOn(pty.slave);
  ASSERT_TRUE(line->Init(0));
  line->Write("door");
  line->Flush();
  EXPECT_EQ("door", ReadBytes(pty.master, 4));
  line->Deinit();
  WriteAll(pty.slave, "bbs");
  EXPECT_EQ("bbs", ReadBytes(pty.master, 3));
  WriteAll(pty.master, "x\n");  // the terminal is back in line mode
  EXPECT_EQ("x\n", ReadBytes(pty.slave, 2));
}

TEST(TerminalLine, SerialDeviceThatCannotBeOpenedIsNoLine) {
  for (const char* path : {"/nonexistent/ttyS0", "/dev/null"}) {
    SCOPED_TRACE(path);
    TerminalLine line{std::string(path)};
    EXPECT_FALSE(line.Init(2400));
  }
  EXPECT_EQ(nullptr, OpenCallerLine(-1, -1));
}
