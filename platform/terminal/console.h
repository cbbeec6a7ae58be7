// The local console: the screen model and the routines the door calls on it,
// the keyboard, delays, sound and the time of day. Writes go to the model;
// the sysop's terminal is brought up to date before every wait and delay.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/devices.h"
#include "platform/terminal/screen_model.h"
#include "text/pstring.h"

ScreenModel& LocalScreen();

void ClearWindow();
void ClearToLineEnd();
void MoveCursor(int column, int row);  // window-relative; outside: ignored
int CursorX();                         // window-relative, 1-based
int CursorY();
void SetWindow(int left, int top, int right, int bottom);  // screen coordinates
void SetTextColor(int color);
void SetTextBackground(int color);
std::uint8_t TextAttribute();
void SetTextAttribute(std::uint8_t attribute);

void ConsoleWrite(const PString& text);
void ConsoleWriteLine(const PString& text);  // text, then CR LF
// Reads a line typed at the local keyboard with echo and backspace; only
// printable keys, Backspace and Enter act, every other key is ignored. Empty
// when there is no keyboard.
PString ConsoleReadLine();

bool KeyWaiting();
std::uint8_t ReadKeyCode();  // waits for a key
// Puts key codes already read in front of the keyboard's next ones.
void PutBackKeyCodes(std::string_view codes);

void Delay(int ms);  // after bringing the line and the terminal up to date
void Sound(int hz);  // rings the terminal's bell once
void NoSound();
TimeOfDay GetTimeOfDay();
// The time of day that the caller's minutes and the inactivity limit are
// counted on: the clock's SteadyNow, which a change of the wall clock or of
// daylight saving does not move.
TimeOfDay GetSteadyTimeOfDay();
void SetCursorShape(int start, int end);

// ScreenMemory: the cell at 0-based index `cell` (row * 80 + column).
void WriteScreenCell(int cell, std::uint8_t ch, std::uint8_t attr);

// Sends queued line output and presents the screen.
void UpdateOutputs();
// UpdateOutputs, then waits up to `ms` (ms < 0: without a limit) for a local
// key or a byte from the caller, a hang-up or a signal; less when the
// keyboard, the line or the terminal is due sooner (DueInMs). Acts on a
// pending signal. Returns the milliseconds the wait took.
int WaitForInput(int ms);

// True when a sysop's terminal shows the local screen (not headless).
bool LocalScreenShown();
// Gives up the sysop's terminal and keyboard before anything was drawn,
// their settings as before start: they turned out to be the caller's line.
// The door is headless, without a local keyboard, from then on.
void ReleaseLocalConsole();

// Multitasker tests; none exists on this platform.
bool DetectDesqview();
bool DetectWindows();
int DosMajorVersion();
