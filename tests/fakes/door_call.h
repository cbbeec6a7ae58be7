// One call as a BBS starts it, end to end: the test node in a temporary
// directory and the built door started there with the caller's line handed
// over; the test plays the caller on the other end and reads up to the
// prompt. The waits only guard against a hang; nothing is timed.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/fakes/door_process.h"
#include "tests/fakes/fd_helpers.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/test_node.h"

class DoorCall {
 public:
  // Writes the test node and starts the door on `line` (the BBS's end),
  // handed over `as`, with `args`; `caller` is the caller's end.
  DoorCall(int line, int caller, DoorProcess::LineAs as, std::vector<std::string> args)
      : door(WrittenNode(node), line, as, std::move(args)), caller_(caller) {}

  // Reads the caller's end until the prompt's last words have come (true),
  // or the line closes or stays quiet for the guard (false); what came is
  // appended to `stream`.
  bool ReadToPrompt() { return ReadUntil(caller_, kPromptEnd, stream); }

  // The end of the prompt line the door waits at for a key.
  static constexpr std::string_view kPromptEnd = "To continue";

  TempDir node;
  DoorProcess door;
  // Everything the caller has read so far.
  std::string stream;

 private:
  static const std::string& WrittenNode(const TempDir& dir) {
    WriteTestNode(dir);
    return dir.path();
  }

  int caller_;
};
