// DoorSession: the door's whole state, one flat record reachable by every
// routine. Every field is zero, empty or false when the program is loaded;
// DoorInitDefaults and DoorStart set the defaults.
#pragma once

#include <cstdint>

#include "platform/process/program_end.h"
#include "text/pstring.h"

// The caller's terminal.
enum GraphicsMode : std::uint8_t { kGraphicsAscii = 1, kGraphicsAnsi = 3, kGraphicsRip = 5 };
// Which drop file the BBS writes.
enum DropFileType : std::uint8_t {
  kDropLocal = 1,
  kDropDoorSys = 2,
  kDropDorinfo = 3,
  kDropDoor32Sys = 4
};

using ChatHook = void (*)();
// Telnet on the caller's line (/T): by the kind of line (on for a socket),
// or as the sysop set it.
enum TelnetOption : std::uint8_t { kTelnetByLine = 0, kTelnetOff = 1, kTelnetOn = 2 };
// What asking the caller's terminal for its character set (/UA) found.
enum CallerProbe : std::uint8_t {
  kProbeNotAsked = 0,    // no /UA, a local run, or no ANSI caller
  kProbeUtf8 = 1,        // the probe's character took one column
  kProbeCp437 = 2,       // it took two (or the answer made no sense as UTF-8)
  kProbeNoAnswer = 3,    // no cursor position report within the wait
  kProbeTypedAhead = 4,  // not asked: keys the caller typed ahead waited for the BBS
  kProbeKeysFirst = 5    // keys for the BBS came before the answer
};

struct DoorSession {
  PString configFileName;       // door configuration file name
  std::int16_t commPort = 0;    // 0-based port number (COM1 is 0); -1 when none was read
  PString outOfTimeText;        // pipe-coded time-out text; empty: the built-in one
  std::uint8_t nodeNumber = 0;  // 1-255
  PString pausePromptText;      // pipe-coded pause prompt; empty: the built-in one
  bool pageBreakEnabled = false;
  std::uint8_t curForeground = 0;  // 0-15, last set by SetForeground
  std::uint8_t curBackground = 0;  // 0-7, last set by SetBackground
  std::uint8_t statusForeground = 0;
  std::uint8_t statusBackground = 0;
  bool statusBarEnabled = false;
  bool localMode = false;  // no caller on the line
  PString userFullName;    // as the drop file gives it
  PString userFirstName;   // upper case
  PString userLastName;    // upper case
  PString userLocation;
  PString userPhone;
  PString sysopFirstName;
  PString sysopLastName;
  PString bbsName;
  std::uint16_t maxMinutes = 0;  // cap on minutesLeft
  std::int16_t securityLevel = 0;
  std::uint16_t baudRate = 0;  // bit/s, low 16 bits (115200 is 49664)
  // The drop file's rate in bit/s with all its bits (230400 stays 230400),
  // for the line: FossilInit sets it when its low 16 bits are baudRate.
  std::uint32_t dropFileRate = 0;
  bool lastKeyRemote = false;
  ChatHook chatHook = nullptr;  // runs instead of the built-in chat when set
  std::int16_t idleLimitMinutes = 0;
  PString dropFilePath;  // empty, or ending in a backslash
  bool chatEndRequested = false;
  bool underWindowsOrOs2 = false;
  bool underDesqview = false;
  std::int16_t linesSincePause = 0;
  std::int16_t minutesLeft = 0;  // minutes the caller had at door start
  ExitProc savedExitProc = nullptr;
  bool statusBarStale = false;
  std::uint16_t startHour = 0;
  std::uint16_t startMinute = 0;
  std::uint16_t startSecond = 0;
  bool inChat = false;
  bool timeLimitEnforced = false;
  bool carrierLost = false;
  std::uint8_t graphicsMode = 0;
  std::uint8_t lowTimeMinutes = 0;
  std::uint8_t dropFileType = 0;
  bool ansiEnabled = false;
  std::int32_t configBaud = 0;
  std::uint8_t lastPortStatus = 0;
  std::uint8_t pendingScanCode = 0;
  bool scanCodePending = false;
  std::int32_t idleSince = 0;  // seconds since midnight at the last activity
  std::int16_t pollCount = 0;
  std::uint8_t telnetOption = kTelnetByLine;  // /T0 off, /T or /T1 on
  bool telnetEnabled = false;                 // telnet on the open line, set by FossilInit
  bool callerUtf8 = false;                    // /U: the caller's terminal reads and sends UTF-8
  bool callerUtf8Ask = false;  // /UA: callerUtf8 from the caller's terminal's own answer
  std::uint8_t callerProbe = kProbeNotAsked;  // what that answer was, for the system log
  // DOOR32.SYS line 2 when, without /H, it names an open socket or terminal
  // that is the caller's line; -1 otherwise.
  int dropFileHandle = -1;
  // Without /H, the drop file names a remote caller and standard input and
  // output are the caller's line by what they are: the line as /H0 makes it.
  bool lineOnStandardIo = false;

  // The local ANSI interpreter's working state.
  bool ansiEscapeSeen = false;
  bool ansiCsiSeen = false;
  PString ansiParamText;
  bool ansiBold = false;
  std::int16_t ansiParams[4] = {};
  std::uint8_t ansiSavedX = 0;
  std::uint8_t ansiSavedY = 0;
  std::uint8_t ansiSavedAttribute = 0;
  std::uint8_t ansiForeground = 0;
  std::uint8_t ansiBackground = 0;
};

extern DoorSession door;
