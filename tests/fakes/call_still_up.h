// What the BBS needs after the door has ended: its end of the call still
// carries bytes both ways.
#pragma once

#include <gtest/gtest.h>

#include "tests/fakes/fd_helpers.h"

// Sends a line from the BBS's end to the caller and a key from the caller
// back; both must arrive unchanged.
inline void ExpectCallStillUp(const SocketPair& line) {
  WriteAll(line.door, "back at the BBS");
  EXPECT_EQ("back at the BBS", ReadBytes(line.caller, 15));
  WriteAll(line.caller, "k");
  EXPECT_EQ("k", ReadBytes(line.door, 1));
}
