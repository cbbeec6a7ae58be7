#include "platform/terminal/console.h"

#include "platform/program_end.h"

namespace {
ScreenModel gScreen;
}

PlatformDevices& Platform() {
  static PlatformDevices devices;
  return devices;
}

ScreenModel& LocalScreen() {
  return gScreen;
}

void ClearWindow() {
  gScreen.ClearWindow();
}
void ClearToLineEnd() {
  gScreen.ClearToLineEnd();
}
void MoveCursor(int column, int row) {
  gScreen.MoveCursor(column, row);
}
int CursorX() {
  return gScreen.CursorX();
}
int CursorY() {
  return gScreen.CursorY();
}
void SetWindow(int left, int top, int right, int bottom) {
  gScreen.SetWindow(left, top, right, bottom);
}
void SetTextColor(int color) {
  gScreen.SetTextColor(static_cast<std::uint8_t>(color));
}
void SetTextBackground(int color) {
  gScreen.SetTextBackground(static_cast<std::uint8_t>(color));
}
std::uint8_t TextAttribute() {
  return gScreen.TextAttribute();
}
void SetTextAttribute(std::uint8_t attribute) {
  gScreen.SetTextAttribute(attribute);
}

void ConsoleWrite(const PString& text) {
  int bells = gScreen.Write(text.view());
  if (Platform().terminal)
    for (int i = 0; i < bells; ++i) Platform().terminal->Bell();
}

void ConsoleWriteLine(const PString& text) {
  ConsoleWrite(text);
  gScreen.Write("\r\n");
}

PString ConsoleReadLine() {
  PString line;
  if (!Platform().keyboard) return line;
  for (;;) {
    std::uint8_t key = ReadKeyCode();
    if (key == 0) {
      ReadKeyCode();  // an extended key has no place in a typed line
      continue;
    }
    if (key == 13) break;
    if (key == 8) {
      if (!line.empty()) {
        line.PopBack();
        gScreen.Write("\b \b");
      }
      continue;
    }
    // Esc, Tab, Ctrl-C and the other control keys have no place in a typed
    // line: an Esc in it would later start an escape sequence on the screen.
    if (key < 32 || key == 127) continue;
    if (line.size() < PString::kMaxLength) {
      line += static_cast<char>(key);
      ConsoleWrite(PString::OfChar(static_cast<char>(key)));
    }
  }
  ConsoleWriteLine("");
  return line;
}

bool KeyWaiting() {
  CheckPendingSignal();
  return Platform().keyboard && Platform().keyboard->KeyWaiting();
}

std::uint8_t ReadKeyCode() {
  while (!KeyWaiting()) {
    if (!Platform().keyboard) {
      // No keyboard: nothing will ever come; wait on the signals only.
      WaitForInput(1000);
      continue;
    }
    WaitForInput(100);
  }
  return Platform().keyboard->ReadKeyCode();
}

void UpdateOutputs() {
  PlatformDevices& p = Platform();
  if (p.line) p.line->Flush();
  if (p.terminal) p.terminal->Present(gScreen);
}

void WaitForInput(int ms) {
  CheckPendingSignal();
  UpdateOutputs();
  PlatformDevices& p = Platform();
  int fds[2];
  int count = 0;
  if (p.keyboard && p.keyboard->PollFd() >= 0) fds[count++] = p.keyboard->PollFd();
  if (p.line && p.line->PollFd() >= 0) fds[count++] = p.line->PollFd();
  p.clock->WaitForInput(fds, count, ms);
  CheckPendingSignal();
}

void Delay(int ms) {
  CheckPendingSignal();
  UpdateOutputs();
  Platform().clock->Sleep(ms);
  CheckPendingSignal();
}

void Sound(int) {
  if (Platform().terminal) Platform().terminal->Bell();
}

void NoSound() {}

TimeOfDay GetTimeOfDay() {
  return Platform().clock->Now();
}

void SetCursorShape(int start, int end) {
  gScreen.SetCursorVisible(start <= end);
  if (Platform().terminal) Platform().terminal->SetCursorShape(start, end);
}

void WriteScreenCell(int cell, std::uint8_t ch, std::uint8_t attr) {
  gScreen.PokeCell(cell, ch, attr);
}

bool DetectDesqview() {
  return false;
}
bool DetectWindows() {
  return false;
}
int DosMajorVersion() {
  return 7;
}
