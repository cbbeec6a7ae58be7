#include "door/session/run_start.h"

#include "door/input/fossil.h"
#include "door/session/door_session.h"
#include "door/session/drop_files.h"
#include "door/session/line_choice.h"
#include "platform/devices.h"
#include "platform/line/line_linux.h"
#include "platform/process/run_log.h"

namespace {

std::string Number(int n) {
  return std::to_string(n);
}

// The caller's character set for the start line: what /UA found, or /U;
// empty with neither. `ended` is true for a run that ends before its start
// line: an ANSI caller on a line whose terminal was not asked yet was being
// asked when the end came.
std::string CharactersFound(bool ended) {
  if (!door.callerUtf8Ask) return door.callerUtf8 ? ", characters: UTF-8 (/U)" : "";
  if (ended && door.callerProbe == kProbeNotAsked && !door.localMode &&
      door.graphicsMode >= kGraphicsAnsi && Platform().line)
    return ", characters: not known (the run ended while /UA waited for the terminal's answer)";
  switch (door.callerProbe) {
    case kProbeUtf8:
      return ", characters: UTF-8 (the terminal's answer to /UA)";
    case kProbeCp437:
      return ", characters: code page 437 (the terminal's answer to /UA)";
    case kProbeNoAnswer:
      return ", characters: code page 437 (no answer to /UA)";
    case kProbeTypedAhead:
      return ", characters: code page 437 (/UA not asked: the caller had typed ahead)";
    case kProbeKeysFirst:
      return ", characters: code page 437 (keys came before the answer to /UA)";
    default:
      break;
  }
  // Not asked: say why, so that it does not read as if the caller had no
  // ANSI when the run had no caller's line to ask on.
  if (door.localMode) return ", characters: code page 437 (/UA not asked: a local run)";
  if (door.graphicsMode < kGraphicsAnsi)
    return ", characters: code page 437 (/UA not asked: the drop file gives the caller no ANSI)";
  return ", characters: code page 437 (/UA not asked: the caller's line was not open)";
}

// The drop file for the start line: where it was opened, or else the Linux
// path that the door tried, or the DOS name before any try. The name is the
// system's (UTF-8), filtered for the log.
std::string DropFileText() {
  if (!DropFilePath().empty()) return LogSafeText(DropFilePath());
  if (!DropFileTried().empty()) return LogSafeText(DropFileTried());
  return DropFileRead().empty() ? "none" : LogSafeText(DropFileRead().view());
}

std::string StartText(bool ended) {
  return "node " + Number(door.nodeNumber) + ", caller " + PlainLine(door.userFullName) +
         ", drop file " + DropFileText() + ", line: " + LineChoice() + CharactersFound(ended);
}

// The start line of a run that ends before LogRunStart, from what is known
// when the end comes: before the drop file has been read (a FIFO that never
// ends, a missing file, a signal at the local log-in's name prompt) there is
// no caller and no line yet.
std::string PendingStartText() {
  DropFileProgress progress = DropFileReading();
  if (progress == DropFileProgress::kDone) return StartText(true);
  std::string text = "node " + Number(door.nodeNumber) + ", drop file ";
  if (progress == DropFileProgress::kNotBegun) return text + "not read, line: not chosen";
  if (door.dropFileType == kDropLocal) return text + "none, line: none, a local run (local log-in)";
  return text + DropFileText() +
         (DropFilePath().empty() ? " (not opened)" : " (not read to its end)") +
         ", line: not chosen";
}

}  // namespace

void NoteCallerLine() {
  int handle = CallerLineHandle();
  if (handle < 0 && Platform().line) handle = Platform().line->PollFd();
  // /H0: the caller types on standard input and reads standard output.
  RunLogCallerLine(handle, handle == 0 ? 1 : handle);
}

void NoteRunBegins() {
  ForgetDropFile();
  RunLogPendingStart(PendingStartText);
}

void LogRunStart() {
  RunLogStart(StartText(false));
}
