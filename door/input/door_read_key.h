// Key input with the session watchdogs: carrier, inactivity, time limit, and
// the sysop keys Alt-C (chat) and Alt-H (hang up).
#pragma once

#include <cstdint>

// Waits for one key from the caller or the local keyboard. May end the
// program (carrier lost, inactivity, time up).
void DoorReadKey(std::uint8_t& key);
void ResetIdleTimer();
std::int32_t IdleSeconds();  // seconds since idleSince, across midnight
void CheckIdle();
void ReleaseTimeSlice();
