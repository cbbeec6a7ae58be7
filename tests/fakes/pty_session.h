// A program run under a new pseudo-terminal (80x25 unless told otherwise), as a sysop runs it at
// a terminal: the test types bytes, reads the screen as a real terminal
// emulator (libvterm) renders everything the program wrote, waits for the end
// and compares the terminal's settings before and after.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/fakes/fd_helpers.h"  // SameSettings

struct VTerm;
struct VTermScreen;

class PtySession {
 public:
  // Starts `program` with `args` (after the program name) in `cwd` (empty:
  // the test's own) on the slave side of a new pseudo-terminal of 80 columns
  // and `rows` rows, which is its standard input, output and error and its
  // controlling terminal; every signal has its default action there. The
  // descriptors `inheritFds` (3 and up) stay open in it under their numbers;
  // TERM is `term`. Each pair of `handOver` gives the test's descriptor
  // `first` to the program as descriptor `second` (3 and up), as a BBS hands
  // on the caller's line (/H3) while the sysop watches at the terminal. The
  // program then runs as a sysop's shell starts it, as a job of its own in
  // the foreground of a session that a stand-in for the shell leads;
  // otherwise it leads the terminal's session itself, as forkpty starts a
  // program.
  PtySession(const std::string& program, const std::vector<std::string>& args,
             const std::string& cwd = {}, const std::vector<int>& inheritFds = {},
             const std::string& term = "xterm-256color",
             const std::vector<std::pair<int, int>>& handOver = {}, int rows = 25);
  // Kills the program if it still runs.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Sends bytes as typed at the keyboard.
  void Type(std::string_view bytes);
  // Sends a signal to the program.
  void Signal(int signal);
  // Gives the terminal a new size, as a sysop resizing the window does (the
  // program gets SIGWINCH); the emulated screen stays 80x25.
  void Resize(int rows, int columns);
  // The program's process id.
  pid_t pid() const { return pid_; }
  // The terminal's foreground process group (a job started by a shell in it).
  pid_t ForegroundGroup() const;
  // Makes the terminal take no more output, as a stalled ssh session does:
  // its buffer is filled up and nothing is read from it any more (the screen
  // is no longer followed).
  void StopReading();
  // Reads output until some row shows `text` (UTF-8); false after
  // `timeoutMs` without it.
  bool WaitForText(std::string_view text, int timeoutMs = 5000);
  // Reads output until the program ends; its exit code, 128 + the signal
  // when a signal ended it, -1 when it did not end in `timeoutMs` (it is then
  // killed).
  int WaitForExit(int timeoutMs = 10000);
  // True when a signal ended the program (known after WaitForExit).
  bool EndedBySignal() const { return endedBySignal_; }

  // The rendered screen. Columns and rows are 1-based.
  // A whole row of 80 cells in UTF-8; an empty cell is a space.
  std::string RowText(int row) const;
  // Colours of a cell as the terminal's palette index (0-15 for the sixteen
  // standard colours), -1 for the default colour, -2 for an RGB colour.
  int Foreground(int column, int row) const;
  int Background(int column, int row) const;
  bool Bold(int column, int row) const;
  int CursorX() const;
  int CursorY() const;
  bool CursorVisible() const { return cursorVisible_; }

  // The terminal's settings now, and as they were before the program started.
  termios Settings() const;
  const termios& SettingsBefore() const { return before_; }
  // Every byte the program has written so far.
  const std::string& Output() const { return output_; }

 private:
  // Reads what is there, waiting up to `timeoutMs` for the first byte.
  void Pump(int timeoutMs);
  // True, with its wait status, once the program has ended; never waits.
  bool Ended(int& status);

  int rows_ = 25;
  bool stalled_ = false;
  int master_ = -1;
  int slave_ = -1;  // kept open so the terminal outlives the program
  pid_t pid_ = -1;
  pid_t leader_ = -1;  // the stand-in shell of a job, until it is reaped
  int report_ = -1;    // where it reports the job's process id and end
  int exitCode_ = -1;
  bool endedBySignal_ = false;
  bool cursorVisible_ = true;
  termios before_{};
  std::string output_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};
