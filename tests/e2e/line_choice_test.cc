// Which descriptor becomes the caller's line, end to end with the built door:
// only a descriptor the door was started with and that can carry a
// conversation is taken for a /H number or a DOOR32.SYS handle; without /H, a
// drop file that names a caller on a port or an unusable handle finds the
// caller on standard input and output when they are the terminal of a session
// made for the door: one it leads, or one whose leader (a shell that does not
// exec it) runs it in its own process group and began with the run. A console
// that a BBS has led since before the run stays the sysop's; a terminal made
// for the run beside /H is left untouched. Every door here runs
// under the serial-device guard, so a door that would open the drop file's COM
// port ends with kSerialGuardExit instead. The waits only guard against a
// hang.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fakes/door_process.h"
#include "tests/fakes/emulation.h"
#include "tests/fakes/fd_helpers.h"
#include "tests/fakes/guarded_environment.h"
#include "tests/fakes/pty_session.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/test_node.h"

namespace {

constexpr int kGuardMs = 20000;
const char kFossil[] = "You need a FOSSIL DRIVER to run this DOOR!";

// How the door is started on the pseudo-terminal.
enum class Start {
  kOwnSession,   // its controlling terminal in a session it leads, as forkpty does
  kShellNoExec,  // by dash leading the session, `sh -c 'cd dir && addrex ...'`: the
                 // door is the shell's child in the shell's process group
  kSysopsShell,  // by an interactive shell with job control, as at a sysop's prompt:
                 // the door runs as a job, in a process group of its own
};

// The door on a new pseudo-terminal, started as `start` says, in `node`.
std::unique_ptr<PtySession> DoorOnTerminal(const TempDir& node, Start start,
                                           const std::vector<std::string>& args) {
  if (start == Start::kOwnSession)
    return std::make_unique<PtySession>(ADDREX_BINARY, args, node.path());
  if (start == Start::kShellNoExec) {
    // As a BBS's launch line is written; dash runs the door as a child.
    std::string line = std::string("cd '") + node.path() + "' && '" + ADDREX_BINARY + "'";
    for (const std::string& arg : args) line += " '" + arg + "'";
    return std::make_unique<PtySession>("/bin/dash", std::vector<std::string>{"-c", line});
  }
  // "; exit" keeps the shell from starting the door in its own place.
  std::vector<std::string> shellArgs = {"-i", "-c", "\"$0\" \"$@\"; exit $?", ADDREX_BINARY};
  shellArgs.insert(shellArgs.end(), args.begin(), args.end());
  return std::make_unique<PtySession>("/bin/dash", shellArgs, node.path());
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

// No /H, on a pseudo-terminal: the drop file names a caller on COM1 or on a
// handle the door cannot use, and the terminal was made for the door's own
// session, so it is the caller's: they get the whole reviewed stream, as with
// /H0, and no status bar. A drop file that names a local run, and a door
// that a shell started on its own terminal, keep the sysop's screen.
TEST(LineChoice, CallerFoundOnTheTerminalOfTheDoorsSession) {
  SKIP_UNDER_EMULATION(kNoControllingTerminalUnderQemu);
  struct Case {
    const char* name;
    Start start;
    std::string type, dropName;
    std::vector<std::string> dropLines;
    bool callersLine;
  };
  std::vector<std::string> doorSys = TestDoorSysLines();
  std::vector<std::string> localDoorSys = doorSys;
  localDoorSys[0] = "COM0:";
  const std::vector<std::string> dorinfo = {"TEST BBS",    "SAM", "SYSOP", "COM1",
                                            "57600",       "0",   "John",  "Smith",
                                            "Springfield", "1",   "30",    "60"};
  const Case cases[] = {
      {"DOOR32.SYS comm type 2, handle -1", Start::kOwnSession, "DOOR32.SYS", "DOOR32.SYS",
       TestDoor32SysLines("2", "-1"), true},
      {"DOOR.SYS on COM1:", Start::kOwnSession, "DOOR.SYS", "DOOR.SYS", doorSys, true},
      {"DORINFO on COM1 at 57600 without BAUD", Start::kOwnSession, "DORINFO.DEF", "DORINFO1.DEF",
       dorinfo, true},
      {"DOOR.SYS on COM0: is local", Start::kOwnSession, "DOOR.SYS", "DOOR.SYS", localDoorSys,
       false},
      {"DOOR32.SYS comm type 2, sh -c without exec", Start::kShellNoExec, "DOOR32.SYS",
       "DOOR32.SYS", TestDoor32SysLines("2", "-1"), true},
      {"DOOR.SYS on COM1:, sh -c without exec", Start::kShellNoExec, "DOOR.SYS", "DOOR.SYS",
       doorSys, true},
      {"DOOR.SYS on COM0:, sh -c without exec", Start::kShellNoExec, "DOOR.SYS", "DOOR.SYS",
       localDoorSys, false},
      {"DOOR.SYS on COM0: at a sysop's shell", Start::kSysopsShell, "DOOR.SYS", "DOOR.SYS",
       localDoorSys, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir node;
    node.Write("addrex.cfg", TestNodeConfig(c.type));
    node.Write(c.dropName, JoinedLines(c.dropLines));
    auto door = DoorOnTerminal(node, c.start, {"/D" + node.path()});
    if (!door->WaitForText("To continue")) {
      ADD_FAILURE() << "no prompt; exit code " << door->WaitForExit(kGuardMs);
      continue;
    }
    std::string bar = door->RowText(25);
    if (c.callersLine) {
      EXPECT_EQ(std::string::npos, bar.find("Time Left")) << bar;
    } else {
      EXPECT_EQ(0, bar.rfind(" Node #1 \u00b7 John Smith", 0)) << bar;
    }
    door->Type("\r");
    EXPECT_EQ(0, door->WaitForExit(kGuardMs));
    if (c.callersLine) {
      EXPECT_EQ(ReviewedStreamWithoutTelnet(), door->Output());
    }
    EXPECT_TRUE(SameSettings(door->SettingsBefore(), door->Settings()));
  }
}

// Nothing is passed at 3, so 3 is the door's own description of the sysop's
// terminal (opened at the lowest free number): never the caller's line. The
// message shows on the sysop's screen and the terminal is left as it was.
TEST(LineChoice, HandleNotPassedToTheDoorIsRefused) {
  struct Case {
    const char* name;
    Start start;
    std::string type, dropName;
    std::vector<std::string> dropLines, args;
  };
  const Case cases[] = {
      {"/H3 at a sysop's shell",
       Start::kSysopsShell,
       "DOOR.SYS",
       "DOOR.SYS",
       TestDoorSysLines(),
       {"/H3"}},
      {"/H3 in a session of its own",
       Start::kOwnSession,
       "DOOR.SYS",
       "DOOR.SYS",
       TestDoorSysLines(),
       {"/H3"}},
      {"DOOR32.SYS handle 3 at a sysop's shell",
       Start::kSysopsShell,
       "DOOR32.SYS",
       "DOOR32.SYS",
       TestDoor32SysLines("2", "3"),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir node;
    node.Write("addrex.cfg", TestNodeConfig(c.type));
    node.Write(c.dropName, JoinedLines(c.dropLines));
    std::vector<std::string> args = c.args;
    args.push_back("/D" + node.path());
    auto door = DoorOnTerminal(node, c.start, args);
    EXPECT_EQ(1, door->WaitForExit(kGuardMs));
    EXPECT_EQ(0, door->RowText(2).rfind(kFossil, 0)) << door->Output();
    EXPECT_EQ(std::string::npos, door->Output().find("To continue"));
    EXPECT_TRUE(SameSettings(door->SettingsBefore(), door->Settings()));
  }
}

// A handle must be able to carry a conversation: a connected UDP socket (the
// screen would go out as one datagram, and the BBS's own connection to the
// system log is one), a Unix datagram socket and a listening socket are
// refused with the hint and the FOSSIL message on standard error, exit 1,
// and nothing is sent on them.
TEST(LineChoice, HandleThatCannotCarryAConversationIsRefused) {
  struct Socket {
    const char* name;
    int door = -1;   // handed over as 3
    int other = -1;  // the far end, where there is one
  };
  std::vector<Socket> sockets;
  sockaddr_in udpAddress, peerAddress, tcpAddress;
  Socket udp{"UDP socket"};
  udp.door = LoopbackSocket(SOCK_DGRAM, udpAddress);
  udp.other = LoopbackSocket(SOCK_DGRAM, peerAddress);
  ASSERT_EQ(0, connect(udp.door, reinterpret_cast<sockaddr*>(&peerAddress), sizeof peerAddress));
  ASSERT_EQ(0, connect(udp.other, reinterpret_cast<sockaddr*>(&udpAddress), sizeof udpAddress));
  sockets.push_back(udp);
  Socket unixDatagram{"Unix datagram socket"};
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair));
  unixDatagram.door = pair[0];
  unixDatagram.other = pair[1];
  sockets.push_back(unixDatagram);
  Socket listening{"listening socket"};
  listening.door = LoopbackSocket(SOCK_STREAM, tcpAddress);
  ASSERT_EQ(0, listen(listening.door, 4));
  sockets.push_back(listening);

  for (const Socket& s : sockets) {
    ASSERT_GE(s.door, 0) << s.name;
    const std::string kind = s.other >= 0 ? "datagram socket" : "listening socket";
    struct Way {
      const char* name;
      std::string type, dropName, dropText;
      std::vector<std::string> args;
      std::string hint;
    };
    const Way ways[] = {
        {"/H3",
         "DOOR.SYS",
         "DOOR.SYS",
         JoinedLines(TestDoorSysLines()),
         {"/H3"},
         "addrex: /H3 names no terminal, pipe or connected stream socket (descriptor 3: " + kind +
             "): give the descriptor of the caller's connection, or /H0 for standard input and "
             "output"},
        {"DOOR32.SYS handle 3",
         "DOOR32.SYS",
         "DOOR32.SYS",
         JoinedLines(TestDoor32SysLines("2", "3")),
         {},
         "addrex: DOOR32.SYS names no socket or terminal for the caller (comm type 2, handle 3: " +
             kind + "): give /H0 for a BBS that runs doors on standard input and output"},
    };
    for (const Way& w : ways) {
      SCOPED_TRACE(testing::Message() << s.name << ", " << w.name);
      TempDir node;
      node.Write("addrex.cfg", TestNodeConfig(w.type));
      node.Write(w.dropName, w.dropText);
      std::string errPath = node.path() + "/stderr.txt";
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ASSERT_GE(err, 0);
      std::vector<std::string> args = w.args;
      args.push_back("/D" + node.path());
      DoorProcess door(node.path(), s.door, DoorProcess::LineAs::kDescriptor3, args, err);
      close(err);
      EXPECT_EQ(1, door.WaitForExit(kGuardMs));
      EXPECT_EQ(w.hint + "\naddrex: " + kFossil + "\n", FileText(errPath));
      if (s.other >= 0) {
        char byte;
        EXPECT_EQ(-1, recv(s.other, &byte, 1, MSG_DONTWAIT));
      }
    }
  }
  for (const Socket& s : sockets) {
    close(s.door);
    if (s.other >= 0) close(s.other);
  }
}

// At a sysop's prompt the door is a job of its own, so the terminal stays the
// sysop's and the drop file's port is taken (here the guard ends the door).
// addrex.log says, before the device is opened, what standard input and
// output were and why they were not taken, and what to give.
TEST(LineChoice, PortTakenAtASysopsShellIsExplained) {
  SKIP_UNDER_EMULATION(kNoControllingTerminalUnderQemu);
  TempDir node;
  node.Write("addrex.cfg", TestNodeConfig("DOOR.SYS"));
  node.Write("DOOR.SYS", JoinedLines(TestDoorSysLines()));
  auto door = DoorOnTerminal(node, Start::kSysopsShell, {"/D" + node.path()});
  EXPECT_EQ(kSerialGuardExit, door->WaitForExit(kGuardMs));
  std::string log = FileText(node.path() + "/addrex.log");
  for (const char* said :
       {"note: standard input and output are a terminal (/dev/pts/",
        "), on which the door runs in a process group of its own (",
        "): a shell with job control started it as a job, as at a sysop's prompt; the caller is "
        "taken to be on the drop file's port COM1 (/dev/ttyS0): if the caller is on standard "
        "input and output, give /H0, or exec the door in the launch line\n"})
    EXPECT_NE(std::string::npos, log.find(said)) << log;
}

// Standard input and output that hold nobody: /H0 on /dev/null (a BBS that
// runs its doors without a terminal and passes the caller's socket by number)
// says so and asks for the socket's number; a local run with no terminal to
// show it on and no keyboard ends at once instead of holding the node.
TEST(LineChoice, NobodyOnStandardInputAndOutput) {
  struct Case {
    const char* name;
    std::string type, dropName, dropText;
    std::vector<std::string> args;
    std::string said, logged;
  };
  const Case cases[] = {
      {"/H0 on /dev/null",
       "DOOR.SYS",
       "DOOR.SYS",
       JoinedLines(TestDoorSysLines()),
       {"/H0"},
       std::string("addrex: /H0: standard input is /dev/null, so the BBS passed no caller on ") +
           "standard input and output; give /H and the number of the caller's socket instead " +
           "(/H%H on most BBSes)\naddrex: " + kFossil + "\n",
       "]: note: /H0: standard input is /dev/null, so the BBS passed no caller"},
      {"a local DOOR32.SYS without a terminal",
       "DOOR32.SYS",
       "DOOR32.SYS",
       JoinedLines(TestDoor32SysLines("0", "-1")),
       {},
       "addrex: A local run needs the sysop's terminal on standard input or output; there is none, "
       "so nobody could see the door or press a key\n",
       "]: end: A local run needs the sysop's terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir node;
    node.Write("addrex.cfg", TestNodeConfig(c.type));
    node.Write(c.dropName, c.dropText);
    std::string errPath = node.path() + "/stderr.txt";
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(err, 0);
    std::vector<std::string> args = c.args;
    args.push_back("/D" + node.path());
    DoorProcess door(node.path(), null, DoorProcess::LineAs::kStandardIo, args, err);
    close(err);
    close(null);
    EXPECT_EQ(1, door.WaitForExit(kGuardMs));
    EXPECT_EQ(c.said, FileText(errPath));
    std::string log = FileText(node.path() + "/addrex.log");
    EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
  }
}

// A BBS that leads the sysop's console and talks to its modem itself runs the
// door when a caller has come, long after its session began: through a shell
// (system(), sh -c without exec) or by fork and exec. The console is the
// sysop's, so the drop file's port is taken (here the guard ends the door
// when it opens the device), and addrex.log says why before the device is
// opened. The stand-in BBS waits past the age that a session made for the
// run can have before it starts the door: that age is what is tried.
TEST(LineChoice, ConsoleThatTheBbsLedAllAlongIsTheSysops) {
  SKIP_UNDER_EMULATION(kNoControllingTerminalUnderQemu);
  struct Case {
    const char* name;
    std::string run;  // how the stand-in BBS starts the door
  };
  TempDir nodes[2];
  const std::string door = std::string("'") + ADDREX_BINARY + "'";
  // Both doors go for COM1 at once: each takes its lock in its own node's
  // folder, so neither finds the port held by the other.
  const Case cases[] = {
      {"system(): sh -c without exec",
       "sh -c \"cd '" + nodes[0].path() + "' && ADDREX_LOCK_DIR=. " + door + " /D.\""},
      {"fork and exec", "cd '" + nodes[1].path() + "' && ADDREX_LOCK_DIR=. " + door + " /D."},
  };
  std::vector<std::unique_ptr<PtySession>> bbses;
  for (std::size_t i = 0; i < 2; ++i) {
    nodes[i].Write("addrex.cfg", TestNodeConfig("DOOR.SYS"));
    nodes[i].Write("DOOR.SYS", JoinedLines(TestDoorSysLines()));
    // dash leads the session and runs the door as its child, in its own
    // process group ("; exit" keeps it from exec'ing the door).
    bbses.push_back(std::make_unique<PtySession>(
        "/bin/dash", std::vector<std::string>{"-c", "sleep 2.5; " + cases[i].run + "; exit $?"}));
  }
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(kSerialGuardExit, bbses[i]->WaitForExit(kGuardMs + 2500));
    std::string log = FileText(nodes[i].path() + "/addrex.log");
    for (const char* said :
         {"note: standard input and output are a terminal (/dev/pts/",
          "), whose session's leader (",
          " before it: a console that the BBS has led since before this run; the caller is taken "
          "to be on the drop file's port COM1 (/dev/ttyS0), and the sysop's screen is shown on "
          "the terminal: if the caller is on standard input and output, give /H0\n"})
      EXPECT_NE(std::string::npos, log.find(said)) << log;
  }
}

// WWIV's STDIO mode with /H%H: the door leads the session of a terminal that
// the BBS made for the run (forkpty), and /H names the caller's socket. The
// caller gets the whole stream on the socket; nothing is drawn on the
// terminal and nothing read from it (WWIV pumps it to the caller); a note
// says which line was taken and that the terminal looks like the BBS's line
// for the caller.
TEST(LineChoice, TerminalMadeForTheRunBesideAHandleIsLeftAlone) {
  SKIP_UNDER_EMULATION(kNoControllingTerminalUnderQemu);
  TempDir node;
  node.Write("addrex.cfg", TestNodeConfig("DOOR.SYS"));
  node.Write("DOOR.SYS", JoinedLines(TestDoorSysLines()));
  SocketPair line;
  const std::string fd = std::to_string(line.door);
  ASSERT_EQ(0, fcntl(line.door, F_SETFD, 0));
  PtySession wwiv(ADDREX_BINARY, {"/H" + fd, "/D" + node.path()}, node.path(), {line.door});
  std::string stream;
  ASSERT_TRUE(ReadUntil(line.caller, "To continue", stream));
  WriteAll(line.caller, "\r");
  EXPECT_EQ(0, wwiv.WaitForExit(kGuardMs));
  stream += ReadRest(line.caller);
  EXPECT_EQ(ReviewedStream(), stream);
  EXPECT_EQ("", wwiv.Output());
  std::string log = FileText(node.path() + "/addrex.log");
  for (const std::string& said :
       {std::string("note: standard input and output are a terminal (/dev/pts/"),
        std::string("), whose session the door leads, which looks like the BBS's line for the "
                    "caller: the caller is taken to be on descriptor ") +
            fd + " (/H" + fd +
            "), and nothing is drawn on that terminal nor read from it; if the caller is on "
            "standard input and output, give /H0 instead\n",
        "line: socket on descriptor " + fd + " (/H" + fd +
            "; nothing drawn on standard input and output: a terminal made for the run)"})
    EXPECT_NE(std::string::npos, log.find(said)) << log;
}

// WWIV's "none" mode without /H: standard input and output are /dev/null,
// the caller's socket is passed on descriptor 3 and DOOR.SYS names COM1. The
// door takes the port (the guard ends it) after a note that names the socket
// and what to give.
TEST(LineChoice, SocketPassedWithoutAHandleIsNamed) {
  TempDir node;
  node.Write("addrex.cfg", TestNodeConfig("DOOR.SYS"));
  node.Write("DOOR.SYS", JoinedLines(TestDoorSysLines()));
  SocketPair line;
  std::string errPath = node.path() + "/stderr.txt";
  int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(err, 0);
  DoorProcess door(node.path(), line.door, DoorProcess::LineAs::kDescriptor3, {"/D" + node.path()},
                   err);
  close(err);
  EXPECT_EQ(kSerialGuardExit, door.WaitForExit(kGuardMs));
  const std::string note =
      "the caller is taken to be on the drop file's port COM1 (/dev/ttyS0), but a connected "
      "socket is open on descriptor 3: if it is the caller's, give /H3 (/H%H on most BBSes)";
  EXPECT_EQ(0, FileText(errPath).rfind("addrex: " + note + "\n", 0)) << FileText(errPath);
  std::string log = FileText(node.path() + "/addrex.log");
  EXPECT_NE(std::string::npos, log.find("note: " + note + "\n")) << log;
  char byte;
  EXPECT_EQ(-1, recv(line.caller, &byte, 1, MSG_DONTWAIT));  // nothing was sent to the caller
}
