#include "door/output/door_output.h"

#include <string>
#include <string_view>

#include "door/input/door_read_key.h"
#include "door/input/fossil.h"
#include "door/output/local_ansi.h"
#include "door/output/pipe_codes.h"
#include "door/session/door_session.h"
#include "platform/terminal/console.h"
#include "text/text_helpers.h"

namespace {

// ANSI numbers the eight base colours in another order than the PC:
// PC colour c (0-7) has the ANSI digit kAnsiDigit[c].
constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

// ANSI-BBS terminals home the cursor on ESC[2J; VT-style ones (xterm, PuTTY)
// do not, so the home follows, and both draw the next screen in place.
constexpr std::string_view kClearScreen = "\x1b[2J\x1b[H";
constexpr std::string_view kClearEol = "\x1b[K";
constexpr std::string_view kBuiltInPausePrompt = "|09>> |15Paused Hit a Key |09<<";
// One more than the built-in prompt's 22 visible characters.
constexpr int kBuiltInPromptBackspaces = 23;
// A prompt starts a page after this many lines (counting from 1).
constexpr std::int16_t kPageBreakLine = 24;

void SendRemote(const PString& bytes) {
  if (!door.localMode) FossilWrite(bytes);
}

}  // namespace

PString ForegroundSequence(std::uint8_t color, std::uint8_t curBackground, bool brightCodes) {
  color &= 15;
  PString sequence = "\x1b[";
  if (color >= 8) {
    // A bright colour is bold plus the base colour; the background stays.
    // BBS terminals show bold as bright, many others (VTE terminals, kitty)
    // only as bold: for those the bright colour itself (ESC[9Xm) goes too.
    sequence += brightCodes ? "1;9" : "1;3";
    sequence += kAnsiDigit[color - 8];
    sequence += 'm';
    return sequence;
  }
  // "0" resets bold, and with it the background, which then is the
  // terminal's own: black on a BBS terminal, but white or grey on many
  // others. The background goes again behind the colour, black too.
  sequence += "0;3";
  sequence += kAnsiDigit[color];
  sequence += ";4";
  sequence += kAnsiDigit[curBackground & 7];
  sequence += 'm';
  return sequence;
}

PString BackgroundSequence(std::uint8_t color) {
  PString sequence = "\x1b[4";
  sequence += kAnsiDigit[color & 7];
  sequence += 'm';
  return sequence;
}

void DoorWrite(const PString& text) {
  SendRemote(text);
  if (door.ansiEnabled)
    LocalAnsiWrite(text);
  else
    ConsoleWrite(text);
}

void DoorWriteLine(const PString& text) {
  // The line end is appended inside the 255-byte text, so a long text loses
  // part or all of it on the caller's side and through the interpreter.
  SendRemote(text + "\r\n");
  if (door.ansiEnabled)
    LocalAnsiWrite(text + "\n\r");
  else
    ConsoleWriteLine(text);

  door.linesSincePause = static_cast<std::int16_t>(door.linesSincePause + 1);
  if (door.linesSincePause == kPageBreakLine) {
    if (door.pageBreakEnabled) PausePrompt();
    door.linesSincePause = 1;
  }
}

void DoorNewLine() {
  DoorWriteLine(PString());
}

void DoorClearScreen() {
  if (!door.ansiEnabled) {
    DoorNewLine();
    return;
  }
  SendRemote(kClearScreen);
  ClearWindow();
  door.linesSincePause = 1;
}

void DoorClearEol() {
  if (door.ansiEnabled) SendRemote(kClearEol);
  ClearToLineEnd();
}

// Colours above 15 (foreground) and 7 (background) keep their low bits, so
// curForeground and curBackground always stay in range and the caller always
// gets a valid sequence.
void SetForeground(std::uint8_t color) {
  if (!door.ansiEnabled) return;
  color &= 15;
  // A UTF-8 caller's terminal is rarely a BBS terminal: it gets the bright
  // colours as such.
  PString sequence = ForegroundSequence(color, door.curBackground, door.callerUtf8);
  SetTextColor(color);
  door.curForeground = color;
  SendRemote(sequence);
}

void SetBackground(std::uint8_t color) {
  if (!door.ansiEnabled) return;
  color &= 7;
  PString sequence = BackgroundSequence(color);
  SetTextBackground(color);
  door.curBackground = color;
  SendRemote(sequence);
}

void SetColors(std::uint8_t foreground, std::uint8_t background) {
  SetForeground(foreground);
  SetBackground(background);
}

void DoorGotoXY(std::uint8_t column, std::uint8_t row) {
  if (!door.ansiEnabled) return;
  MoveCursor(column, row);
  door.linesSincePause = row;
  // CUP: ESC [ row ; column H
  SendRemote(PString("\x1b[") + WordToText(row) + ";" + WordToText(column) + "H");
}

void PausePrompt() {
  std::uint8_t foreground = door.curForeground;
  std::uint8_t background = door.curBackground;
  door.linesSincePause = 1;
  PipeWrite(door.pausePromptText.empty() ? PString(kBuiltInPausePrompt) : door.pausePromptText);

  std::uint8_t key = 0;
  do {
    DoorReadKey(key);
  } while (key == 10);

  // The backspaces go out as one text: the same bytes, in one write.
  int backspaces =
      door.pausePromptText.empty() ? kBuiltInPromptBackspaces : VisibleLength(door.pausePromptText);
  if (backspaces > 0) DoorWrite(PString(std::string(static_cast<std::size_t>(backspaces), '\b')));
  DoorClearEol();
  SetColors(foreground, background);
}
