#include "door/session/run_start.h"

#include "door/input/fossil.h"
#include "door/session/door_session.h"
#include "door/session/drop_files.h"
#include "platform/devices.h"
#include "platform/files/dos_path.h"
#include "platform/line/line_linux.h"
#include "platform/process/run_log.h"

namespace {

std::string Number(int n) {
  return std::to_string(n);
}

// Why the run has no caller on a line.
std::string LocalReason() {
  switch (door.dropFileType) {
    case kDropLocal:
      return "local log-in";
    case kDropDoorSys:
      return "DOOR.SYS line 1 names no port";
    case kDropDorinfo:
      return "DORINFO names no port or no rate";
    case kDropDoor32Sys:
      return "DOOR32.SYS comm type 0";
    default:
      return "no drop file";
  }
}

// What /UA found, for the start line; empty without /UA.
std::string ProbeFinding() {
  if (!door.callerUtf8Ask) return "";
  switch (door.callerProbe) {
    case kProbeUtf8:
      return ", characters: UTF-8 (the terminal's answer to /UA)";
    case kProbeCp437:
      return ", characters: code page 437 (the terminal's answer to /UA)";
    case kProbeNoAnswer:
      return ", characters: code page 437 (no answer to /UA)";
    default:
      return ", characters: code page 437 (/UA not asked: no ANSI caller on a line)";
  }
}

}  // namespace

std::string LineChoice() {
  if (door.localMode) return "none, a local run (" + LocalReason() + ")";
  int option = LineHandleOption();
  if (option == 0) return std::string(DescriptorKind(0)) + " on standard input and output (/H0)";
  if (option > 0)
    return std::string(DescriptorKind(option)) + " on descriptor " + Number(option) + " (/H" +
           Number(option) + ")";
  if (door.lineOnStandardIo)
    return std::string(DescriptorKind(0)) + " on standard input and output (found there: " +
           (door.dropFileType == kDropDoor32Sys
                ? std::string("DOOR32.SYS names no usable handle")
                : "the drop file names COM" + Number(door.commPort + 1)) +
           ", no /H)";
  if (door.dropFileHandle >= 0)
    return std::string(DescriptorKind(door.dropFileHandle)) + " on descriptor " +
           Number(door.dropFileHandle) + " (DOOR32.SYS handle, no /H)";
  if (door.dropFileType == kDropDoor32Sys)
    return "none (DOOR32.SYS names no socket or terminal, no /H)";
  return "serial device /dev/ttyS" + Number(door.commPort) + " (the drop file's port COM" +
         Number(door.commPort + 1) + ", no /H)";
}

void NoteCallerLine() {
  int handle = CallerLineHandle();
  if (handle < 0 && Platform().line) handle = Platform().line->PollFd();
  // /H0: the caller types on standard input and reads standard output.
  RunLogCallerLine(handle, handle == 0 ? 1 : handle);
}

void LogRunStart() {
  std::string dropFile = DropFileRead().empty() ? "none" : ResolveDosPath(DropFileRead().view());
  RunLogStart("node " + Number(door.nodeNumber) + ", caller " + PlainLine(door.userFullName) +
              ", drop file " + dropFile + ", line: " + LineChoice() + ProbeFinding());
}
