// The narrow seams between the door and the operating system. Real devices
// live in platform/process/clock_linux.cc, platform/terminal/ and platform/line/line_*.cc; tests
// install fakes from tests/fakes/. The door reaches them only through the routines of
// platform/terminal/console.h, platform/process/program_end.h and door/input/fossil.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ScreenModel;

struct TimeOfDay {
  int hour = 0;        // 0-23
  int minute = 0;      // 0-59
  int second = 0;      // 0-59
  int hundredths = 0;  // 0-99
};

// Time of day and the passing of time.
class Clock {
 public:
  virtual ~Clock() = default;
  // The time of day on the wall clock.
  virtual TimeOfDay Now() = 0;
  // The time of day of the clock's first reading, moved on since by the time
  // that has passed as a clock that is never set counts it: a change of the
  // wall clock or of daylight saving does not move it. Without such a change
  // it is Now(). (A clock that is never set may leave it so.)
  virtual TimeOfDay SteadyNow() { return Now(); }
  // Sleeps about `ms` milliseconds.
  virtual void Sleep(int ms) = 0;
  // Waits up to `ms` milliseconds (ms < 0: without a limit) for any of `fds`
  // (count may be 0, at most 4) to become readable or hung up; returns early
  // when one does or a signal arrives. A signal noted by NoteSignalForWait
  // since `signalsSeen` (a SignalsNoted reading taken before the caller last
  // looked at its signal flags) ends it at once, so one that comes just
  // before the wait begins is not left waiting until the limit. Returns the
  // milliseconds that passed.
  virtual int WaitForInput(const int* fds, int count, int ms, std::uint32_t signalsSeen) = 0;
};

// The sysop's keyboard. Keys come as PC key codes: plain keys as their byte,
// extended keys as 0 and then the scan code.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual bool KeyWaiting() = 0;
  // Returns the next key code; only called when KeyWaiting() is true.
  virtual std::uint8_t ReadKeyCode() = 0;
  // Descriptor to wait on for keys, or -1.
  virtual int PollFd() const { return -1; }
  // Milliseconds until the keyboard has a key without new bytes on PollFd
  // (a lone Esc becomes the Esc key once no further byte follows); 0 when a
  // key is already held; -1 when nothing is due. A wait for a key ends then.
  virtual int DueInMs() const { return -1; }
  // Puts the keyboard's terminal settings back as they were before start;
  // called once at the end of the program.
  virtual void Restore() {}
  // The settings as before start while the job is stopped (SIGTSTP), and
  // the keyboard's own again when it goes on (SIGCONT).
  virtual void Suspend() {}
  virtual void Resume() {}
};

// The sysop's terminal, which mirrors the local screen model.
class Terminal {
 public:
  virtual ~Terminal() = default;
  // Brings the terminal up to date with the model.
  virtual void Present(const ScreenModel& screen) = 0;
  virtual void Bell() = 0;
  // 6, 7 is the normal underline cursor; a start above the end hides it.
  virtual void SetCursorShape(int start, int end) = 0;
  // Final update, then the terminal's own settings exactly as before start.
  virtual void Restore(const ScreenModel& screen) = 0;
  // As Restore, but for a stop of the job (SIGTSTP): Resume takes the
  // terminal back and the next Present draws the whole screen.
  virtual void Suspend(const ScreenModel&) {}
  virtual void Resume() {}
  // Gives the terminal up before anything was drawn on it: its settings as
  // before start, and nothing is drawn from then on (the terminal turned out
  // to be the caller's line).
  virtual void Release() {}
  // Milliseconds until Present should be tried again without a change of
  // the model (bytes that a stalled terminal has not taken yet), or -1. A
  // wait for a key ends then.
  virtual int DueInMs() const { return -1; }
};

// The connection to the caller. Output is queued and sent in batches; it is
// sent before every wait, every delay, on Flush and at the end.
class CallerLine {
 public:
  virtual ~CallerLine() = default;
  // Sets the line up (raw 8N1 at the rate of LineRateFor(`rate`) for a
  // device or terminal; `rate` is the drop file's rate in bit/s).
  virtual bool Init(std::uint32_t rate) = 0;
  // Releases the line without dropping the caller.
  virtual void Deinit() = 0;
  // Queues bytes in order.
  virtual void Write(std::string_view bytes) = 0;
  // True when a received byte waits; never blocks.
  virtual bool DataReady() = 0;
  // Takes one received byte; false when none waits. Never blocks.
  virtual bool ReadByte(std::uint8_t& byte) = 0;
  // Looks at the next received byte without taking it; false when none
  // waits or the line cannot look ahead. Never blocks.
  virtual bool PeekByte(std::uint8_t& /*byte*/) { return false; }
  // Looks at up to `size` received bytes without taking them: how many were
  // copied to `bytes` (0 when none waits), or -1 when the line cannot look
  // ahead (a pipe or a terminal). Never blocks.
  virtual long PeekBytes(std::uint8_t* /*bytes*/, std::size_t /*size*/) { return -1; }
  // Takes up to `size` received bytes, as many as wait: how many were
  // copied to `bytes`. Never blocks. After PeekBytes it takes exactly the
  // bytes that were looked at, so what follows stays on the line.
  virtual std::size_t ReadBytes(std::uint8_t* bytes, std::size_t size) {
    std::size_t count = 0;
    while (count < size && ReadByte(bytes[count])) ++count;
    return count;
  }
  virtual bool CarrierPresent() = 0;
  // Ends the call: DTR low on a device, shutdown on a socket.
  virtual void DropCall() = 0;
  // Returns when everything queued has been handed to the line (or the caller
  // has gone, in which case it is dropped).
  virtual void Flush() = 0;
  // Throws away what is queued.
  virtual void Purge() = 0;
  // Descriptor to wait on for received bytes, or -1.
  virtual int PollFd() const { return -1; }
  // Milliseconds until the line has something to be looked at that does not
  // wake a wait on PollFd (a carrier that can only be asked for, a partial
  // sequence that times out); 0 when received bytes are already held here;
  // -1 when nothing is due. A wait for a key ends then.
  virtual int DueInMs() const { return -1; }
  // True when the line is a connected socket (telnet is on there unless the
  // sysop says otherwise).
  virtual bool IsSocketLine() const { return false; }
  // What the sysop should be told about the last Init: why it failed (the
  // port is locked by another program, the device is no terminal), or what
  // it went on without (a lock file). Empty when there is nothing to say.
  virtual std::string Problem() const { return ""; }

  // Asking the caller's terminal (/UA). Only a line that takes the
  // terminal's cursor position reports out of what it receives can be asked;
  // on the others AnswerWait returns false and the rest do nothing.
  // Begins (on) or ends (off) a wait for the terminal's answer. While it
  // lasts, ReadAnswerPass keeps the keys it reads, and keys held do not make
  // DueInMs 0 (the wait is for the answer, not for a key).
  virtual bool AnswerWait(bool /*on*/) { return false; }
  // One bounded pass over the received bytes, as DataReady's, that keeps
  // every key it reads, in order behind the keys not yet taken, up to
  // kHeldKeysMost of them; keys past that are dropped. Ends after a cursor
  // position report, so that what follows it stays on the line. On a line
  // that can look ahead it reads no key past the first (see AnswerBlocked).
  // True when received bytes waited.
  virtual bool ReadAnswerPass() { return false; }
  // The reports received so far, and one still under way, are no answer.
  virtual void ForgetCursorReports() {}
  // True, with the report's row and column, when a report came since the
  // last call or ForgetCursorReports.
  virtual bool TakeCursorReport(int& /*row*/, int& /*column*/) { return false; }
  // True when, on a line that can look ahead (a socket), the wait holds a
  // key and further keys wait on the line before any answer: they stay
  // there for the BBS, as at the key wait, so the wait cannot read on to an
  // answer behind them.
  virtual bool AnswerBlocked() const { return false; }
  // Sends code page 437 as UTF-8 and reads UTF-8 keys from now on (on), or
  // neither (off).
  virtual void SetUtf8(bool /*on*/) {}
  // With telnet on, queues what takes back the modes the client agreed to
  // when the line was opened (IAC WONT ECHO, IAC WONT SGA), as the caller
  // goes back to the BBS; nothing where telnet is off.
  virtual void GiveBackTelnetModes() {}

  // The most keys a line holds that were read and not yet taken.
  static constexpr std::size_t kHeldKeysMost = 4096;
};

// Opens the caller's line: `handle` >= 0 is an inherited descriptor (/H),
// otherwise `commPort` (0-based) names its serial device (SerialDevicePath:
// the one addrex.ports names, else /dev/ttyS<commPort>). Returns nullptr
// when the line cannot be had. The object lives until program end.
using LineOpener = CallerLine* (*)(int handle, int commPort);

// How a terminal stands to the door's session.
enum class TerminalStanding {
  kNotControlling,  // not the controlling terminal of the door's session
  kSessionLeader,   // the door leads the session: the BBS made the terminal
                    // for it (forkpty, telnetd, socat's pty,setsid,ctty)
  kLeadersGroup,    // the leader started the door without job control, in
                    // its own process group in the foreground: a shell that
                    // does not exec the door (sh -c 'cd dir && addrex'), or a
                    // BBS that leads the console and runs the door itself
  kOwnJob,          // the door runs in a process group of its own: a shell
                    // with job control (a sysop's prompt) started it as a job
  kBackground,      // in the leader's process group, not in the foreground
};

// What the door was started with, as the choice of the caller's line looks
// at it: standard input and output, and sockets on other descriptors.
struct DescriptorsSeen {
  enum class StandardIo {
    kNothing,         // neither of them is a terminal or a socket
    kNotOne,          // not one socket or one terminal (two sockets, a terminal and a socket)
    kSocket,          // one connected stream socket
    kNoConversation,  // one socket that cannot carry a conversation (datagram, listening)
    kTerminal,        // one terminal
  };
  StandardIo standardIo = StandardIo::kNothing;
  // What they are, for notes: "a terminal (/dev/pts/3)", "a datagram
  // socket"; for kNotOne "standard input is a terminal (/dev/pts/3) and
  // standard output a socket".
  std::string described;
  // kTerminal: how it stands to the door's session.
  TerminalStanding standing = TerminalStanding::kNotControlling;
  // kTerminal: it is the very device that the drop file's port names (a BBS
  // that getty started on its modem line).
  bool portDevice = false;
  // kTerminal, controlling: how long before the door the session's leader
  // started, in ms; -1 when that cannot be read.
  long sessionAgeMs = -1;
  int sessionLeader = 0;  // the session's leader (process id), 0 when not known
  int processGroup = 0;   // the door's process group
  // Connected stream sockets that the door was started with on descriptors 3
  // and up, in ascending order.
  std::vector<int> sockets;
};

struct PlatformDevices {
  Clock* clock = nullptr;
  Keyboard* keyboard = nullptr;  // nullptr: no local keyboard
  Terminal* terminal = nullptr;  // nullptr: headless
  CallerLine* line = nullptr;    // set by FossilInit
  LineOpener openLine = nullptr;
  // What the door was started with (SeeDescriptors); `portDevice` is the
  // device path of the drop file's port ("" when it names none). nullptr:
  // nothing is seen there.
  DescriptorsSeen (*seeDescriptors)(const std::string& portDevice) = nullptr;
  // Ends the process; tests replace it so that an end can be observed. It
  // must not return (a noreturn pointer type is not portable to clang).
  void (*endProcess)(int code) = nullptr;
  // Acts on the signals that have arrived (the program end's
  // CheckPendingSignal: an end signal ends the program). The console calls it
  // before and after each wait and delay, and never calls the program end
  // otherwise; nullptr: no signal is acted on there.
  void (*actOnSignals)() = nullptr;
};

PlatformDevices& Platform();
