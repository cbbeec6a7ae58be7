// A caller on a modem's serial port, end to end: the built door started with
// a DOOR.SYS naming COM1 and an addrex.ports that gives COM1 a device. A
// pseudo-terminal stands for the device (the door opens its slave by a
// symlink, as /dev/serial/by-id/ names a USB adapter); its master is the
// modem's side, where the caller's bytes come and go. The lock files go to a
// directory of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/fakes/door_process.h"
#include "tests/fakes/fd_helpers.h"
#include "tests/fakes/lock_dir.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/test_node.h"

namespace {

struct ModemNode {
  // `rate` on DOOR.SYS line 5, `ports` as addrex.ports ("" for none).
  ModemNode(const std::string& rate, const std::string& ports) {
    std::vector<std::string> lines = TestDoorSysLines();
    lines[4] = rate;
    node.Write("addrex.cfg", kTestNodeConfig);
    node.Write("DOOR.SYS", JoinedLines(lines));
    if (!ports.empty()) node.Write("addrex.ports", ports);
    std::filesystem::create_symlink(ttyname(pty.slave), node.path() + "/modem-door");
    // The port as a sysop's stty leaves it, without hang-up on close: what
    // the door puts back is then exactly what was there.
    termios t;
    tcgetattr(pty.slave, &t);
    t.c_cflag &= ~HUPCL;
    tcsetattr(pty.slave, TCSANOW, &t);
    tcgetattr(pty.slave, &before);
    const std::string pts = ttyname(pty.slave);
    lock = locks.File("LCK.." + pts.substr(pts.rfind('/') + 1));
  }
  // The door, started as a BBS without a handle starts it: nothing on
  // standard input and output, so the drop file's port is the line.
  std::unique_ptr<DoorProcess> Start() const {
    return std::make_unique<DoorProcess>(node.path(), null, DoorProcess::LineAs::kDescriptor3,
                                         std::vector<std::string>{"/D" + node.path()});
  }
  std::string Log() const { return FileContents(node.path() + "/addrex.log"); }
  // True when no byte waits on the modem's side (the door has ended, so
  // whatever it wrote is there already).
  // Nothing came on the line: everything the door wrote is in once a mark
  // written after it has come.
  bool LineQuiet() const { return ReadRestOfTerminal(pty.master, pty.slave).empty(); }

  ScopedLockDir locks;
  TempDir node;
  PtyPair pty;
  termios before{};
  std::string lock;  // the port's lock file
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  ~ModemNode() { close(null); }
};

TEST(ModemPort, CallerOnAPortOfAddrexPortsGetsTheStreamAtTheDropFilesRate) {
  ModemNode modem("230400", "# the modem\r\nCOM1 modem-door rtscts\r\n");
  // A lock left by a program that has ended is stale.
  modem.locks.Hold(modem.lock, EndedProcess());

  auto door = modem.Start();
  std::string stream;
  ASSERT_TRUE(ReadUntil(modem.pty.master, "To continue", stream));
  // While the door has the port: its rate, RTS/CTS as addrex.ports asks,
  // and the door's own lock.
  termios set;
  ASSERT_EQ(0, tcgetattr(modem.pty.slave, &set));
  EXPECT_EQ(static_cast<speed_t>(B230400), cfgetospeed(&set));
  EXPECT_NE(0u, set.c_cflag & CRTSCTS);
  EXPECT_EQ(LockText(door->pid()), FileContents(modem.lock));

  WriteAll(modem.pty.master, "\r");
  EXPECT_EQ(0, door->WaitForExit());
  stream += ReadRestOfTerminal(modem.pty.master, modem.pty.slave);
  // The caller's stream is the one of every terminal line, byte for byte.
  EXPECT_EQ(ReviewedStreamWithoutTelnet(), stream);
  termios after;
  ASSERT_EQ(0, tcgetattr(modem.pty.slave, &after));
  EXPECT_TRUE(SameSettings(modem.before, after));
  EXPECT_FALSE(std::filesystem::exists(modem.lock));
  EXPECT_NE(std::string::npos, modem.Log().find("line: serial device " + modem.node.path() +
                                                "/modem-door (the drop file's port COM1, no /H)"))
      << modem.Log();
}

TEST(ModemPort, PortLockedByAnotherProgramIsLeftAlone) {
  // By the device's own name (getty, uucp), or by the name in addrex.ports
  // as minicom -D writes it.
  for (bool asWritten : {false, true}) {
    SCOPED_TRACE(asWritten ? "LCK..modem-door" : "LCK..<pts>");
    ModemNode modem("38400", "COM1 modem-door\n");
    OtherProcess minicom;
    const std::string lock = asWritten ? modem.locks.File("LCK..modem-door") : modem.lock;
    modem.locks.Hold(lock, minicom.pid());
    auto door = modem.Start();
    EXPECT_EQ(1, door->WaitForExit());
    EXPECT_TRUE(modem.LineQuiet());
    termios after;
    ASSERT_EQ(0, tcgetattr(modem.pty.slave, &after));
    EXPECT_TRUE(SameSettings(modem.before, after));
    EXPECT_EQ(LockText(minicom.pid()), FileContents(lock));
    const std::string log = modem.Log();
    EXPECT_NE(std::string::npos,
              log.find("note: " + modem.node.path() +
                       "/addrex.ports line 1 (COM1 modem-door): " + modem.node.path() +
                       "/modem-door is in use: its lock file " + lock + " holds process " +
                       std::to_string(minicom.pid()) + ", which did not start the door\n"))
        << log;
    EXPECT_NE(std::string::npos,
              log.find("end: You need a FOSSIL DRIVER to run this DOOR!, exit code 1"))
        << log;
  }
}

TEST(ModemPort, PortLockedByTheBbsThatStartedTheDoorIsTheDoors) {
  ModemNode modem("38400", "COM1 modem-door\n");
  // The test starts the door, so it stands for the BBS that holds the port.
  modem.locks.Hold(modem.lock, getpid());
  auto door = modem.Start();
  std::string stream;
  ASSERT_TRUE(ReadUntil(modem.pty.master, "To continue", stream));
  WriteAll(modem.pty.master, "\r");
  EXPECT_EQ(0, door->WaitForExit());
  EXPECT_EQ(LockText(getpid()), FileContents(modem.lock));  // still the BBS's
}

TEST(ModemPort, EndSignalsRemoveTheLockAndPutThePortBack) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    ModemNode modem("115200", "COM1 modem-door\n");
    auto door = modem.Start();
    std::string stream;
    ASSERT_TRUE(ReadUntil(modem.pty.master, "To continue", stream));
    EXPECT_EQ(LockText(door->pid()), FileContents(modem.lock));
    kill(door->pid(), signal);
    EXPECT_EQ(128 + signal, door->WaitForExit());
    EXPECT_FALSE(std::filesystem::exists(modem.lock));
    termios after;
    ASSERT_EQ(0, tcgetattr(modem.pty.slave, &after));
    EXPECT_TRUE(SameSettings(modem.before, after));
  }
}

TEST(ModemPort, BadAddrexPortsEndsTheDoorBeforeThePortIsTouched) {
  struct BadCase {
    const char* name;
    const char* ports;
    std::string end;  // "@" stands for the node's directory
  };
  const BadCase cases[] = {
      {"malformed", "COM1 modem-door\nCOM2 /dev/ttyUSB0 9600\n",
       "end: @/addrex.ports line 2 (COM2 /dev/ttyUSB0 9600): \"9600\" after the device is not "
       "rtscts, the one setting there is., exit code 1"},
      {"missing device", "COM1 /nonexistent/ttyUSB0\n",
       "end: @/addrex.ports line 1 (COM1 /nonexistent/ttyUSB0): /nonexistent/ttyUSB0 does not "
       "exist., exit code 1"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModemNode modem("38400", c.ports);
    auto door = modem.Start();
    EXPECT_EQ(1, door->WaitForExit());
    EXPECT_TRUE(modem.LineQuiet());
    EXPECT_TRUE(std::filesystem::is_empty(modem.locks.path()));
    std::string end = c.end;
    end.replace(end.find('@'), 1, modem.node.path());
    EXPECT_NE(std::string::npos, modem.Log().find(end + "\n")) << modem.Log();
  }
}

}  // namespace
