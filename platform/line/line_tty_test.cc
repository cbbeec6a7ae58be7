#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/line/line_fd.h"
#include "platform/line/line_linux.h"
#include "tests/fakes/emulation.h"
#include "tests/fakes/fd_helpers.h"
#include "tests/fakes/lock_dir.h"
#include "tests/fakes/temp_dir.h"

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
  ScopedLockDir locks;
  struct NoLineCase {
    const char* path;
    const char* problem;
  };
  constexpr NoLineCase kCases[] = {
      {"/nonexistent/ttyS0", "/nonexistent/ttyS0 cannot be opened: No such file or directory"},
      {"/dev/null", "/dev/null is not a terminal"},
  };
  for (const NoLineCase& c : kCases) {
    SCOPED_TRACE(c.path);
    TerminalLine line{std::string(c.path)};
    EXPECT_FALSE(line.Init(2400));
    EXPECT_EQ(c.problem, line.Problem());
    // The lock taken for the open is gone again.
    EXPECT_TRUE(std::filesystem::is_empty(locks.path()));
  }
  EXPECT_EQ(nullptr, OpenCallerLine(-1, -1));
}

// The serial device opened here, with a pseudo-terminal's slave standing for
// it: `pty.slave` is the test's own look at the device, `pty.master` the
// modem's side.
struct RateCase {
  const char* name;
  std::uint32_t rate;
  speed_t speed;
};
constexpr RateCase kDeviceRates[] = {
    {"2400", 2400, B2400},
    {"38400", 38400, B38400},
    {"57600", 57600, B57600},
    {"115200", 115200, B115200},
    {"115200 as the 16-bit 49664", 49664, B115200},
    {"230400", 230400, B230400},
    {"460800", 460800, B460800},
    {"921600", 921600, B921600},
    {"76800 goes by its low 16 bits", 76800, B38400},
};

// True when a terminal takes `speed` as the test sets it itself. qemu-user
// carries only the rates of its own table between the program and the
// kernel (Debian 12's has no 921600), so a rate it drops is not checked
// under it; on a real machine every rate is.
bool EmulatorCarriesSpeed(speed_t speed) {
  if (!Emulator()) return true;
  PtyPair pty;
  termios t;
  if (tcgetattr(pty.slave, &t) != 0 || cfsetspeed(&t, speed) != 0 ||
      tcsetattr(pty.slave, TCSANOW, &t) != 0 || tcgetattr(pty.slave, &t) != 0)
    return false;
  return cfgetospeed(&t) == speed;
}

TEST(TerminalLine, DeviceOpenedHereGetsTheRateAndIsLockedMeanwhile) {
  for (const RateCase& c : kDeviceRates) {
    SCOPED_TRACE(c.name);
    if (!EmulatorCarriesSpeed(c.speed)) continue;
    ScopedLockDir locks;
    PtyPair pty;
    const std::string device = ttyname(pty.slave);
    termios before;
    ASSERT_EQ(0, tcgetattr(pty.slave, &before));
    TerminalLine line{device};
    ASSERT_TRUE(line.Init(c.rate));
    EXPECT_EQ("", line.Problem());
    termios set;
    ASSERT_EQ(0, tcgetattr(pty.slave, &set));
    EXPECT_EQ(c.speed, cfgetospeed(&set));
    EXPECT_EQ(c.speed, cfgetispeed(&set));
    const std::string lock = locks.File("LCK.." + device.substr(device.rfind('/') + 1));
    EXPECT_EQ(LockText(getpid()), FileContents(lock));
    line.Write("ok");
    line.Flush();
    EXPECT_EQ("ok", ReadBytes(pty.master, 2));

    line.Deinit();
    termios after;
    ASSERT_EQ(0, tcgetattr(pty.slave, &after));
    EXPECT_EQ(cfgetospeed(&before), cfgetospeed(&after));
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_FALSE(std::filesystem::exists(lock));
  }
}

TEST(TerminalLine, FlowControlAsLeftOrRtsCtsWhenAsked) {
  struct FlowCase {
    const char* name;
    bool leftWithRtsCts;  // as the BBS (or the last program) left the port
    bool rtsCts;          // addrex.ports asks for it
    bool expected;
  };
  constexpr FlowCase kCases[] = {
      {"none asked, none left", false, false, false},
      {"left with RTS/CTS: kept", true, false, true},
      {"asked for", false, true, true},
  };
  for (const FlowCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ScopedLockDir locks;
    PtyPair pty;
    termios before;
    ASSERT_EQ(0, tcgetattr(pty.slave, &before));
    if (c.leftWithRtsCts)
      before.c_cflag |= CRTSCTS;
    else
      before.c_cflag &= ~CRTSCTS;
    ASSERT_EQ(0, tcsetattr(pty.slave, TCSANOW, &before));
    TerminalLine line{ttyname(pty.slave), c.rtsCts};
    ASSERT_TRUE(line.Init(115200));
    termios set;
    ASSERT_EQ(0, tcgetattr(pty.slave, &set));
    EXPECT_EQ(c.expected, (set.c_cflag & CRTSCTS) != 0);
    line.Deinit();
    termios after;
    ASSERT_EQ(0, tcgetattr(pty.slave, &after));
    EXPECT_EQ(c.leftWithRtsCts, (after.c_cflag & CRTSCTS) != 0);  // put back
  }
}

TEST(TerminalLine, DeviceLockedByAnotherProgramIsNeverOpened) {
  ScopedLockDir locks;
  PtyPair pty;
  const std::string device = ttyname(pty.slave);
  termios before;
  ASSERT_EQ(0, tcgetattr(pty.slave, &before));
  OtherProcess minicom;
  const std::string lock = locks.File("LCK.." + device.substr(device.rfind('/') + 1));
  locks.Hold(lock, minicom.pid());
  struct stat pts;
  ASSERT_EQ(0, stat(device.c_str(), &pts));

  TerminalLine line{device};
  EXPECT_FALSE(line.Init(38400));
  EXPECT_EQ(device + " is in use: its lock file " + lock + " holds process " +
                std::to_string(minicom.pid()) + ", which did not start the door",
            line.Problem());
  // Not opened: no descriptor of the process is on the device, its settings
  // are as they were, and the lock is the other program's still.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    struct stat st;
    if (stat(entry.path().c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == pts.st_rdev) {
      EXPECT_TRUE(entry.path().filename() == std::to_string(pty.slave));
    }
  }
  termios after;
  ASSERT_EQ(0, tcgetattr(pty.slave, &after));
  EXPECT_TRUE(SameSettings(before, after));
  EXPECT_EQ(LockText(minicom.pid()), FileContents(lock));
  line.Deinit();
  EXPECT_EQ(LockText(minicom.pid()), FileContents(lock));
}

TEST(TerminalLine, DeviceLockedByTheBbsThatStartedTheDoorIsTaken) {
  ScopedLockDir locks;
  PtyPair pty;
  const std::string device = ttyname(pty.slave);
  const std::string name = "LCK.." + device.substr(device.rfind('/') + 1);
  locks.Hold(locks.File(name), getppid());
  TerminalLine line{device};
  ASSERT_TRUE(line.Init(38400));
  EXPECT_EQ("", line.Problem());
  line.Deinit();
  EXPECT_EQ(LockText(getppid()), FileContents(locks.File(name)));  // the BBS's, left alone
}

TEST(TerminalLine, DeviceOpenedWithoutALockWhereNoneCanBeWritten) {
  ScopedLockDir locks;
  setenv("ADDREX_LOCK_DIR", (locks.path() + "/missing").c_str(), 1);
  PtyPair pty;
  const std::string device = ttyname(pty.slave);
  TerminalLine line{device};
  ASSERT_TRUE(line.Init(38400));
  EXPECT_EQ("no lock file for " + device + " (cannot write in " + locks.path() +
                "/missing: No such file or directory); going on without one",
            line.Problem());
  line.Deinit();
}
