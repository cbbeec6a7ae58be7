// Faults end to end: the built door, started as a BBS starts it, meets a
// caller who hangs up or reads slowly, an end signal, a line handle that is
// not there, and configuration and drop files that are broken in every way a
// disk or an editor breaks them. Each case says what must hold afterwards:
// the exit code, what the caller received, what the sysop's terminal shows
// and that the BBS still has its end of the call. The waits in here only
// guard against a hang; nothing is timed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/cp437.h"
#include "tests/fakes/call_still_up.h"
#include "tests/fakes/door_process.h"
#include "tests/fakes/emulation.h"
#include "tests/fakes/fd_helpers.h"
#include "tests/fakes/pty_session.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/test_node.h"

namespace {

using namespace std::string_literals;

const std::string kPromptEnd = "To continue";
// What follows the caller's key: the final clear in the terminal's own
// colours, then the exit's colour reset.
const std::string kAfterKey = "\x1b[0m\x1b[2J\x1b[H\x1b[0m";
const std::string kReset = "\x1b[0m";
const char kTerm[] = "xterm-256color";
// Long enough for any end here; a door that is still running after it hangs.
constexpr int kGuardMs = 20000;

// A node whose BBS name, mail domain and caller's name are 255 bytes of colour
// codes: each of the 85 codes becomes an escape sequence of five to ten bytes,
// so the screen comes to about 5 KB, more than a socket with the smallest
// buffers holds (about 4.4 KB).
void WriteColourCodedNode(const TempDir& node) {
  std::string codes = "|20";
  for (int i = 0; i < 42; ++i) codes += "|04|12";
  node.Write("addrex.cfg", codes + "\r\nSam Sysop\r\nDOOR.SYS\r\n0\r\n\r\n" + codes + "\r\n");
  std::vector<std::string> lines = TestDoorSysLines();
  lines[9] = codes;
  node.Write("DOOR.SYS", JoinedLines(lines));
}

// Every byte value once, from 0x80 round to 0x7F. Read as text: line 1 is
// 0x80-0xFF and 0x00-0x09 (0x0A ends it), line 2 is 0x0B 0x0C (0x0D ends it),
// line 3 is 0x0E-0x19, and the Ctrl-Z 0x1A ends the file.
std::string BinaryGarbage() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>((0x80 + i) & 0xFF);
  return bytes;
}

std::string GarbageLine3() {
  std::string bytes;
  for (int b = 0x0E; b <= 0x19; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// The smallest buffers a socket takes: the kernel raises both to its minimum.
void ShrinkBuffers(const SocketPair& line) {
  int tiny = 1024;
  setsockopt(line.caller, SOL_SOCKET, SO_RCVBUF, &tiny, sizeof tiny);
  setsockopt(line.door, SOL_SOCKET, SO_SNDBUF, &tiny, sizeof tiny);
}

// Bytes as the sysop's terminal shows them: the code page 437 glyph of each.
std::string Shown(std::string_view bytes) {
  std::string text;
  for (char c : bytes) AppendCp437Utf8(static_cast<std::uint8_t>(c), text);
  return text;
}

std::string ScreenText(const PtySession& sysop) {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += sysop.RowText(row) + "\n";
  return text;
}

// The rows one after another without a break, so that a text that wraps at
// column 80 reads on.
std::string RowsRunOn(const PtySession& sysop) {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += sysop.RowText(row);
  return text;
}

// The row that begins with `text`, or 0.
int RowStartingWith(const PtySession& sysop, const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (sysop.RowText(row).rfind(text, 0) == 0) return row;
  return 0;
}

enum class HangUp { kRightAfterLaunch, kMidScreen, kStopsReceiving, kAtThePrompt };

struct HangUpCase {
  const char* name;
  HangUp when;
};

constexpr HangUpCase kHangUps[] = {
    // The door finds the carrier gone at its first key wait and never sends.
    {"right after launch", HangUp::kRightAfterLaunch},
    // The door is waiting for room to send the rest of a screen bigger than
    // the line holds; the wait sees the caller go.
    {"in the middle of the screen", HangUp::kMidScreen},
    // As above, but the caller only shuts its receiving side: the door's next
    // send fails (EPIPE, and no SIGPIPE: the door never raises it), which
    // counts as the caller gone.
    {"by no longer receiving, in the middle of the screen", HangUp::kStopsReceiving},
    // The whole screen is out; the key wait sees the carrier go.
    {"at the prompt", HangUp::kAtThePrompt},
};

// Carrier loss is a session end, not an error: exit code 0, no crash, no hang.
TEST(FaultHangUp, EndsWithCodeZero) {
  for (const HangUpCase& c : kHangUps) {
    SCOPED_TRACE(c.name);
    TempDir node;
    bool midScreen = c.when == HangUp::kMidScreen || c.when == HangUp::kStopsReceiving;
    if (midScreen) {
      WriteColourCodedNode(node);
    } else {
      WriteTestNode(node);
    }
    SocketPair line;
    if (midScreen) ShrinkBuffers(line);
    DoorProcess door(node.path(), line.door, DoorProcess::LineAs::kDescriptor3, {"/H3"});
    if (midScreen) {
      std::string got = ReadBytes(line.caller, 256);
      ASSERT_EQ(256u, got.size());
      // The door is mid-send: the line holds no more than this, and the rest
      // of the screen, the prompt with it, has not gone out.
      char held[65536];
      ssize_t n = recv(line.caller, held, sizeof held, MSG_PEEK | MSG_DONTWAIT);
      if (n > 0) got.append(held, static_cast<std::size_t>(n));
      ASSERT_EQ(std::string::npos, got.find(kPromptEnd));
    } else if (c.when == HangUp::kAtThePrompt) {
      std::string got;
      ASSERT_TRUE(ReadUntil(line.caller, kPromptEnd, got));
    }
    if (c.when == HangUp::kStopsReceiving) {
      shutdown(line.caller, SHUT_RD);
    } else {
      close(line.caller);
      line.caller = -1;
    }
    EXPECT_EQ(0, door.WaitForExit(kGuardMs));
    EXPECT_FALSE(door.EndedBySignal());
  }
}

// Reads in small pieces with a pause after each, until `marker` has come.
bool ReadSlowly(int fd, const std::string& marker, std::string& got) {
  while (got.find(marker) == std::string::npos) {
    if (!WaitReadable(fd, kGuardMs)) return false;
    char piece[61];
    ssize_t n = read(fd, piece, sizeof piece);
    if (n <= 0) return false;
    got.append(piece, static_cast<std::size_t>(n));
    usleep(2000);
  }
  return true;
}

// Runs one call on a line with the smallest buffers; the caller reads
// slowly (or not) until the prompt, presses Enter and reads the rest.
std::string CallerStream(const TempDir& node, bool slowly, int& exitCode) {
  SocketPair line;
  ShrinkBuffers(line);
  DoorProcess door(node.path(), line.door, DoorProcess::LineAs::kDescriptor3, {"/H3"});
  std::string stream;
  bool prompt = slowly ? ReadSlowly(line.caller, kPromptEnd, stream)
                       : ReadUntil(line.caller, kPromptEnd, stream);
  EXPECT_TRUE(prompt);
  WriteAll(line.caller, "\r");
  exitCode = door.WaitForExit(kGuardMs);
  EXPECT_FALSE(door.EndedBySignal());
  stream += ReadRest(line.caller);
  return stream;
}

// Every byte of the screen arrives, in order, however slowly the caller
// takes it; the key then ends the run normally.
TEST(FaultSlowCaller, GetsEveryByteInOrder) {
  {
    SCOPED_TRACE("the reviewed screen");
    TempDir node;
    WriteTestNode(node);
    int exitCode = -1;
    EXPECT_EQ(ReviewedStream(), CallerStream(node, true, exitCode));
    EXPECT_EQ(0, exitCode);
  }
  {
    // More than the line holds, so the door waits for room again and again:
    // the slow caller gets what a caller who reads at once gets.
    SCOPED_TRACE("a screen bigger than the line holds");
    TempDir node;
    WriteColourCodedNode(node);
    int exitCode = -1;
    std::string atOnce = CallerStream(node, false, exitCode);
    EXPECT_EQ(0, exitCode);
    ASSERT_GT(atOnce.size(), 4608u);
    EXPECT_EQ(kAfterKey, atOnce.substr(atOnce.size() - kAfterKey.size()));
    EXPECT_EQ(atOnce, CallerStream(node, true, exitCode));
    EXPECT_EQ(0, exitCode);
  }
}

struct SignalCase {
  const char* name;
  int signal;
  int code;
  bool localLogin;  // /L: at the name prompt, with no caller on the line
  // How the test sends it to the door (nullptr: kill).
  void (*send)(pid_t door, int signal) = nullptr;
};

constexpr SignalCase kSignals[] = {
    {"SIGTERM at the key wait", SIGTERM, 143, false},
    {"SIGHUP at the key wait", SIGHUP, 129, false},
    // What `kill -INT`, `timeout -s INT` or a supervisor sends.
    {"SIGINT at the key wait", SIGINT, 130, false},
    {"SIGQUIT at the key wait", SIGQUIT, 131, false},
    {"SIGUSR1 at the key wait", SIGUSR1, 138, false},
    {"SIGUSR2 at the key wait", SIGUSR2, 140, false},
    {"SIGALRM at the key wait", SIGALRM, 142, false},
    {"SIGINT at the name prompt", SIGINT, 130, true},
    {"SIGTERM at the name prompt", SIGTERM, 143, true},
    {"SIGHUP at the name prompt", SIGHUP, 129, true},
};

// An end signal ends the run in order: the exit chain runs (a connected
// caller gets the colour reset last), the sysop's terminal is exactly as it
// was, the BBS's end of the line is open and carries the call both ways, and
// the exit code is 128 + the signal. The BBS hands the caller over as /H3
// while the sysop watches at a terminal; with /L the handle is ignored and
// the caller gets nothing at all.
void ExpectSignalEndsInOrder(const SignalCase& c) {
  static const std::string reviewed = ReviewedStream();
  {
    TempDir node;
    WriteTestNode(node);
    SocketPair line;
    std::vector<std::string> args = {"/H3"};
    if (c.localLogin) args.push_back("/L");
    PtySession sysop(ADDREX_BINARY, args, node.path(), {}, kTerm, {{line.door, 3}});
    std::string stream;
    if (c.localLogin) {
      ASSERT_TRUE(sysop.WaitForText("hit enter for Sam Sysop")) << ScreenText(sysop);
    } else {
      ASSERT_TRUE(ReadUntil(line.caller, kPromptEnd, stream));
      ASSERT_TRUE(sysop.WaitForText(kPromptEnd)) << ScreenText(sysop);
    }
    if (c.send)
      c.send(sysop.pid(), c.signal);
    else
      sysop.Signal(c.signal);
    EXPECT_EQ(c.code, sysop.WaitForExit(kGuardMs));
    EXPECT_FALSE(sysop.EndedBySignal());
    stream += ReadRest(line.caller);
    if (c.localLogin)
      EXPECT_EQ("", stream);
    else
      EXPECT_EQ(reviewed.substr(0, reviewed.size() - kAfterKey.size()) + kReset, stream);
    EXPECT_TRUE(SameSettings(sysop.SettingsBefore(), sysop.Settings()));
    EXPECT_TRUE(sysop.CursorVisible());
    ExpectCallStillUp(line);
  }
}

TEST(FaultSignal, EndsInOrder) {
  for (const SignalCase& c : kSignals) {
    SCOPED_TRACE(c.name);
    ExpectSignalEndsInOrder(c);
  }
}

// Every other signal whose default action would kill the door, sent with
// kill as a supervisor, a profiler or a stray script sends it, ends it in the
// same order as SIGTERM: the resource limits' and timers' signals, the power
// and I/O signals, SIGSYS, the faults' signals (`kill -SEGV`; a real fault
// keeps its core dump), and each real-time signal from 32 that the C library
// leaves free (glibc keeps 32 and 33, and refuses them to this test too) to
// SIGRTMAX.
TEST(FaultSignal, EverySignalThatWouldKillEndsInOrder) {
  struct Named {
    const char* name;
    int signal;
  };
  std::vector<std::pair<std::string, int>> signals;
  for (const Named& n :
       {Named{"SIGXCPU", SIGXCPU}, Named{"SIGVTALRM", SIGVTALRM}, Named{"SIGPROF", SIGPROF},
        Named{"SIGPWR", SIGPWR}, Named{"SIGSTKFLT", SIGSTKFLT}, Named{"SIGIO", SIGIO},
        Named{"SIGSYS", SIGSYS}, Named{"SIGSEGV", SIGSEGV}, Named{"SIGBUS", SIGBUS},
        Named{"SIGFPE", SIGFPE}, Named{"SIGILL", SIGILL}, Named{"SIGTRAP", SIGTRAP},
        Named{"SIGABRT", SIGABRT}})
    signals.emplace_back(n.name, n.signal);
  // qemu-user keeps the two highest real-time signals for itself and cannot
  // deliver them to the program it runs: under emulation they are left out.
  const int last = Emulator() ? SIGRTMAX - 2 : SIGRTMAX;
  if (last != SIGRTMAX)
    std::printf("not under %s: signals %d and %d, which qemu-user cannot deliver\n", Emulator(),
                SIGRTMAX - 1, SIGRTMAX);
  for (int s = 32; s <= last; ++s) {
    struct sigaction free = {};
    if (sigaction(s, nullptr, &free) == 0) signals.emplace_back("signal " + std::to_string(s), s);
  }
  for (const auto& [name, signal] : signals) {
    SCOPED_TRACE(name);
    ExpectSignalEndsInOrder({name.c_str(), signal, 128 + signal, false});
  }
  {
    SCOPED_TRACE("at the name prompt");
    ExpectSignalEndsInOrder({"the last real-time signal", last, 128 + last, true});
  }
}

// rt_sigqueueinfo with `code` and the door's own pid written in as the
// sender's, as a process that would pass for the door may send it.
void QueueAsTheDoor(pid_t door, int signal, int code) {
  siginfo_t info = {};
  info.si_signo = signal;
  info.si_code = code;
  info.si_pid = door;
  info.si_uid = getuid();
  EXPECT_EQ(0, syscall(SYS_rt_sigqueueinfo, door, signal, &info)) << signal;
}

// A fault's signal sent by another process in any of the ways there are
// (tgkill to the door's thread, rt_sigqueueinfo with another code or with
// the door's own pid written in) ends the door in order like `kill -SEGV`:
// only the kernel's own fault codes, and the door's raise() and abort(),
// keep the core dump.
TEST(FaultSignal, AFaultsSignalSentAnyWayEndsInOrder) {
  struct Sender {
    const char* name;
    void (*send)(pid_t door, int signal);
  };
  const Sender senders[] = {
      {"tgkill",
       [](pid_t door, int signal) { EXPECT_EQ(0, syscall(SYS_tgkill, door, door, signal)); }},
      {"sigqueue with the door's pid",
       [](pid_t door, int signal) { QueueAsTheDoor(door, signal, SI_QUEUE); }},
      {"a message queue's code with the door's pid",
       [](pid_t door, int signal) { QueueAsTheDoor(door, signal, SI_MESGQ); }},
  };
  struct Named {
    const char* name;
    int signal;
  };
  const Named faults[] = {{"SIGSEGV", SIGSEGV}, {"SIGBUS", SIGBUS},   {"SIGFPE", SIGFPE},
                          {"SIGILL", SIGILL},   {"SIGTRAP", SIGTRAP}, {"SIGABRT", SIGABRT}};
  for (const Sender& sender : senders)
    for (const Named& fault : faults) {
      const std::string name = std::string(fault.name) + " by " + sender.name;
      SCOPED_TRACE(name);
      ExpectSignalEndsInOrder({name.c_str(), fault.signal, 128 + fault.signal, false, sender.send});
    }
}

// SIGXFSZ is ignored: a write past the BBS's file-size limit fails (EFBIG)
// as any failed write does. Sent at the key wait it changes nothing, and
// standard error to a log file at the limit costs only the `addrex:` line.
TEST(FaultSignal, FileSizeLimitIsNoEnd) {
  {
    SCOPED_TRACE("SIGXFSZ at the key wait");
    TempDir node;
    WriteTestNode(node);
    SocketPair line;
    DoorProcess door(node.path(), line.door, DoorProcess::LineAs::kDescriptor3, {"/H3"});
    std::string stream;
    ASSERT_TRUE(ReadUntil(line.caller, kPromptEnd, stream));
    kill(door.pid(), SIGXFSZ);
    WriteAll(line.caller, "\r");
    EXPECT_EQ(0, door.WaitForExit(kGuardMs));
    EXPECT_EQ(ReviewedStream(), stream + ReadRest(line.caller));
  }
  {
    SCOPED_TRACE("standard error to a log file at the limit");
    TempDir node;
    node.Write("addrex.cfg", kTestNodeConfig);  // no DOOR.SYS: a fatal message
    TempDir logs;
    int errorLog = open((logs.path() + "/door.err").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(errorLog, 0);
    SocketPair line;
    rlimit before;
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit none = before;
    none.rlim_cur = 0;  // the door inherits it: no file may grow
    setrlimit(RLIMIT_FSIZE, &none);
    DoorProcess door(node.path(), line.door, DoorProcess::LineAs::kDescriptor3, {"/H3"}, errorLog);
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(1, door.WaitForExit(kGuardMs));
    EXPECT_FALSE(door.EndedBySignal());
    close(errorLog);
    EXPECT_EQ(0u, std::filesystem::file_size(logs.path() + "/door.err"));
  }
}

// A caller who takes no bytes holds the door in its send of a screen bigger
// than the line holds. An end signal then ends the run at once, in the same
// order: what the line could not take is dropped (the colour reset with it,
// as it cannot go out either), the sysop's terminal is restored and the BBS
// keeps its end, which still carries what went out before.
TEST(FaultSignal, EndsAtOnceWhileACallerHoldsUpTheScreen) {
  constexpr SignalCase kHeldUp[] = {
      {"SIGTERM while held up", SIGTERM, 143, false},
      {"SIGHUP while held up", SIGHUP, 129, false},
  };
  for (const SignalCase& c : kHeldUp) {
    SCOPED_TRACE(c.name);
    TempDir node;
    WriteColourCodedNode(node);
    int exitCode = -1;
    const std::string whole = CallerStream(node, false, exitCode);
    SocketPair line;
    ShrinkBuffers(line);
    PtySession sysop(ADDREX_BINARY, {"/H3"}, node.path(), {}, kTerm, {{line.door, 3}});
    // Bytes have come: the door has filled the line and waits for room.
    ASSERT_TRUE(WaitReadable(line.caller, kGuardMs));
    sysop.Signal(c.signal);
    EXPECT_EQ(c.code, sysop.WaitForExit(kGuardMs));
    EXPECT_FALSE(sysop.EndedBySignal());
    // What went out is the screen's beginning, exactly; the rest never came.
    std::string stream = ReadRest(line.caller);
    ASSERT_FALSE(stream.empty());
    EXPECT_EQ(std::string::npos, stream.find(kPromptEnd));
    EXPECT_EQ(whole.substr(0, stream.size()), stream);
    EXPECT_TRUE(SameSettings(sysop.SettingsBefore(), sysop.Settings()));
    ExpectCallStillUp(line);
  }
}

// /H9 with nothing open at 9: the line cannot be had, which the door reports
// as the missing FOSSIL driver: an empty line, the message in light red on
// the sysop's screen, four tones, exit code 1.
TEST(FaultLineHandle, NotOpenIsTheMissingFossil) {
  TempDir node;
  WriteTestNode(node);
  PtySession sysop(ADDREX_BINARY, {"/H9"}, node.path());
  EXPECT_EQ(1, sysop.WaitForExit(kGuardMs));
  EXPECT_FALSE(sysop.EndedBySignal());
  const std::string message = "You need a FOSSIL DRIVER to run this DOOR!";
  // DoorStart has cleared the screen: row 1 is the empty line.
  EXPECT_EQ(std::string(80, ' '), sysop.RowText(1)) << ScreenText(sysop);
  EXPECT_EQ(message + std::string(80 - message.size(), ' '), sysop.RowText(2));
  EXPECT_EQ(9, sysop.Foreground(1, 2));  // light red: the terminal's bright red
  EXPECT_EQ(4, std::count(sysop.Output().begin(), sysop.Output().end(), '\a'));
  EXPECT_TRUE(SameSettings(sysop.SettingsBefore(), sysop.Settings()));
}

const char kDirectory[] = "<directory>";

enum class Caller {
  kGetsExactly,         // the caller's whole stream is `caller`
  kRunsAndGets,         // the door runs to the prompt, a key ends it; the stream holds `caller`
  kGetsReviewedStream,  // the door runs; the stream is the reviewed one
};

struct FileCase {
  std::string name;
  std::string file;                 // the broken file: "addrex.cfg" or "DOOR.SYS"
  std::string content;              // its bytes, or kDirectory
  int code;                         // exit code
  std::vector<std::string> screen;  // texts on the sysop's terminal (bytes, shown as glyphs)
  Caller what;
  std::string caller;
};

const std::string kConfigFatal = "HEY! Can't Load \"addrex.cfg\", which is the Config File!";
const std::string kDoorSysFatal = "HEY! DOOR.SYS Can't be opened for input!";
const std::string kValidTypes = "Valid types are: LOCAL, DOOR.SYS, DORINFO.DEF and DOOR32.SYS.";
const std::string kOutOfTime = "You ran out of time!";
const std::string kAddress = "john.smith@test-bbs.org";

std::string TypeError(const std::string& type) {
  return "The Drop file type you specified, \"" + type + "\", is not valid!";
}

std::vector<FileCase> FileCases() {
  const std::string longLine(100000, 'x');
  std::vector<std::string> doorSys = TestDoorSysLines();
  std::vector<FileCase> cases;
  auto add = [&cases](std::string name, std::string file, std::string content, int code,
                      std::vector<std::string> screen, Caller what, std::string caller) {
    cases.push_back({std::move(name), std::move(file), std::move(content), code, std::move(screen),
                     what, std::move(caller)});
  };

  // addrex.cfg. It is read before the drop file, while the run is still
  // local, so a configuration error never touches the line: the caller gets
  // nothing.
  // A directory cannot be opened as a file: the config-file DoorFatal, exit 1.
  add("config is a directory", "addrex.cfg", kDirectory, 1, {kConfigFatal}, Caller::kGetsExactly,
      "");
  // Every line reads empty, so the type (line 3) is "": the type error, exit 1.
  add("config is empty", "addrex.cfg", "", 1, {TypeError(""), kValidTypes}, Caller::kGetsExactly,
      "");
  // Line 3 is 0x0E-0x19 (see BinaryGarbage); Trim and UpperCase leave it as it
  // is, and the type error quotes it back, shown as glyphs.
  add("config is binary garbage", "addrex.cfg", BinaryGarbage(), 1,
      {TypeError(GarbageLine3()), kValidTypes}, Caller::kGetsExactly, "");
  // A NUL is an ordinary byte of a line; with lines 3 and 4 valid the door runs.
  add("config with NUL bytes outside lines 3 and 4", "addrex.cfg",
      "Test\0BBS\r\nSam\0Sysop\r\nDOOR.SYS\r\n0\r\n\0\0\0\r\ntest-bbs.org\r\n"s, 0, {kAddress},
      Caller::kRunsAndGets, "Test\0BBS\r\n"s);
  // Trim takes only spaces, so "DOOR.SYS" and a NUL is no known type.
  add("config with a NUL after the type", "addrex.cfg",
      "Test BBS\r\nSam Sysop\r\nDOOR.SYS\0\r\n0\r\n"s, 1, {TypeError("DOOR.SYS\0"s), kValidTypes},
      Caller::kGetsExactly, "");
  // A line is cut at 255 bytes and the rest of it skipped: the BBS name is 255
  // x's (sent after its colour code), and lines 2-6 are read as lines 2-6, so
  // the door runs.
  add("config with a 100,000-byte line 1", "addrex.cfg",
      longLine + "\r\nSam Sysop\r\nDOOR.SYS\r\n0\r\n\r\ntest-bbs.org\r\n", 0, {kAddress},
      Caller::kRunsAndGets, "m" + std::string(255, 'x') + "\r\n");
  // The type is the first 255 bytes, upper-cased; the message is cut at 255
  // bytes too, so it ends in the middle of the quoted type.
  add("config with a 100,000-byte line 3", "addrex.cfg",
      "Test BBS\r\nSam Sysop\r\n" + longLine + "\r\n0\r\n", 1,
      {TypeError(std::string(255, 'X')).substr(0, 255), kValidTypes}, Caller::kGetsExactly, "");
  // Without line ends the whole file is line 1; line 3 reads empty: the type
  // error with "".
  add("config without line ends", "addrex.cfg", "Test BBS Sam Sysop DOOR.SYS 0 test-bbs.org", 1,
      {TypeError(""), kValidTypes}, Caller::kGetsExactly, "");
  // CR alone ends a line, and the end of the file ends the last one: the door
  // runs with the whole mail domain.
  add("config with CR line ends and none after the last line", "addrex.cfg",
      "Test BBS\rSam Sysop\rDOOR.SYS\r0\r\rtest-bbs.org", 0, {kAddress},
      Caller::kGetsReviewedStream, "");

  // DOOR.SYS, with a good configuration.
  // A directory cannot be opened: the DOOR.SYS DoorFatal, exit 1. The run is
  // still local then, so the line is left alone.
  add("DOOR.SYS is a directory", "DOOR.SYS", kDirectory, 1, {kDoorSysFatal}, Caller::kGetsExactly,
      "");
  // Missing lines read empty: minutes left 0, which ends the run at the first
  // drawing of the status bar with the time-out message on the sysop's screen
  // only, exit 0. The /H3 caller is connected (ASCII, line 20 is empty): it
  // gets telnet's character mode requests, the new line that follows the
  // message, then the exit's reset.
  add("DOOR.SYS is empty", "DOOR.SYS", "", 0, {kOutOfTime}, Caller::kGetsExactly,
      kCharacterModeRequests + "\r\n" + kReset);
  // Only lines 1-3 are there (the Ctrl-Z ends the file); none is a number:
  // the same time-out as an empty file.
  add("DOOR.SYS is binary garbage", "DOOR.SYS", BinaryGarbage(), 0, {kOutOfTime},
      Caller::kGetsExactly, kCharacterModeRequests + "\r\n" + kReset);
  // NUL bytes in lines the reader drops change nothing: the reviewed stream.
  {
    std::vector<std::string> lines = doorSys;
    for (int unused : {2, 3, 4, 6, 7, 8, 9, 13, 14, 16, 17, 18})
      lines[static_cast<std::size_t>(unused - 1)] = "\0Y\0"s;
    add("DOOR.SYS with NUL bytes in unused lines", "DOOR.SYS", JoinedLines(lines), 0, {kAddress},
        Caller::kGetsReviewedStream, "");
  }
  // Each long line is cut at 255 and the rest skipped, so the lines after it
  // keep their numbers: the name is "John Smith" and 245 x's. The address
  // goes on row by row from column 36 inside the frame, 43 cells a row: 33
  // x's on row 8, 43 on rows 9-12, the last 40 and the "@" on row 13.
  {
    std::vector<std::string> lines = doorSys;
    lines[1] = longLine;
    lines[9] = "John Smith" + longLine;
    add("DOOR.SYS with 100,000-byte lines", "DOOR.SYS", JoinedLines(lines), 0, {},
        Caller::kRunsAndGets,
        "\x1b[13;36H" + std::string(40, 'x') + "@\x1b[14;36Htest-bbs.org\r\n");
  }
  // Without line ends the whole file is line 1 (no port number in it) and
  // every other line reads empty: minutes left 0, the time-out.
  add("DOOR.SYS without line ends", "DOOR.SYS", JoinedLines(doorSys, " "), 0, {kOutOfTime},
      Caller::kGetsExactly, kCharacterModeRequests + "\r\n" + kReset);
  // LF alone ends a line and the end of the file ends the last: the reviewed
  // stream.
  {
    std::string lf = JoinedLines(doorSys, "\n");
    lf.pop_back();
    add("DOOR.SYS with LF line ends and none after the last line", "DOOR.SYS", lf, 0, {kAddress},
        Caller::kGetsReviewedStream, "");
  }
  return cases;
}

// Each broken file gives the message and exit code that the reading rules
// give, never a signal exit; the sysop's terminal is left as it was and the
// BBS keeps its end of the line.
TEST(FaultFiles, BrokenFilesEndAsTheRulesSay) {
  const std::string reviewed = ReviewedStream();
  for (const FileCase& c : FileCases()) {
    SCOPED_TRACE(c.name);
    TempDir node;
    WriteTestNode(node);
    std::filesystem::path broken = std::filesystem::path(node.path()) / c.file;
    if (c.content == kDirectory) {
      std::filesystem::remove(broken);
      std::filesystem::create_directory(broken);
    } else {
      node.Write(c.file, c.content);
    }
    SocketPair line;
    PtySession sysop(ADDREX_BINARY, {"/H3"}, node.path(), {}, kTerm, {{line.door, 3}});
    std::string stream;
    if (c.what != Caller::kGetsExactly) {
      ASSERT_TRUE(ReadUntil(line.caller, kPromptEnd, stream));
      ASSERT_TRUE(sysop.WaitForText(kPromptEnd)) << ScreenText(sysop);
      for (const std::string& text : c.screen)
        EXPECT_NE(std::string::npos, RowsRunOn(sysop).find(Shown(text))) << text;
      WriteAll(line.caller, "\r");
    }
    EXPECT_EQ(c.code, sysop.WaitForExit(kGuardMs));
    EXPECT_FALSE(sysop.EndedBySignal());
    stream += ReadRest(line.caller);

    if (c.what == Caller::kGetsExactly) {
      // Messages stay on the last screen, the first in light red where the
      // rules colour it. The time-out's message is in the current colours; it
      // stays on the screen too, as the door leaves the status bar's row to
      // the shell instead of scrolling the screen up.
      for (const std::string& text : c.screen)
        EXPECT_NE(std::string::npos, RowsRunOn(sysop).find(Shown(text))) << text << "\n"
                                                                         << ScreenText(sysop);
      if (!c.screen.empty() && c.screen[0] != kOutOfTime) {
        int row = RowStartingWith(sysop, Shown(c.screen[0].substr(0, 20)));
        ASSERT_NE(0, row) << ScreenText(sysop);
        EXPECT_EQ(9, sysop.Foreground(1, row));
      }
      EXPECT_EQ(c.caller, stream);
    } else if (c.what == Caller::kRunsAndGets) {
      EXPECT_NE(std::string::npos, stream.find(c.caller));
      EXPECT_EQ(kAfterKey, stream.substr(stream.size() - kAfterKey.size()));
    } else {
      EXPECT_EQ(reviewed, stream);
    }
    EXPECT_TRUE(SameSettings(sysop.SettingsBefore(), sysop.Settings()));
    ExpectCallStillUp(line);
  }
}

}  // namespace
