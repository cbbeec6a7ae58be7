#include "platform/terminal/console.h"

#include <string>
#include <string_view>

#include "platform/process/wait_signals.h"

namespace {
ScreenModel gScreen;
// Key codes taken from the keyboard and put back (PutBackKeyCodes), handed
// out before the keyboard's own.
std::string gHeldKeyCodes;

// The program end acts on the signals that have arrived; the console is only
// told through the seam when to let it (around every wait and delay).
void ActOnSignals() {
  if (void (*act)() = Platform().actOnSignals) act();
}
}  // namespace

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
  ActOnSignals();
  if (!gHeldKeyCodes.empty()) return true;
  return Platform().keyboard && Platform().keyboard->KeyWaiting();
}

void PutBackKeyCodes(std::string_view codes) {
  gHeldKeyCodes.insert(0, codes);
}

std::uint8_t ReadKeyCode() {
  // Without a limit: a key, a signal or what the keyboard has due (a lone
  // Esc) ends each wait. Without a keyboard nothing will ever come, and only
  // a signal ends it.
  while (!KeyWaiting()) WaitForInput(-1);
  if (!gHeldKeyCodes.empty()) {
    auto code = static_cast<std::uint8_t>(gHeldKeyCodes[0]);
    gHeldKeyCodes.erase(0, 1);
    return code;
  }
  return Platform().keyboard->ReadKeyCode();
}

void UpdateOutputs() {
  PlatformDevices& p = Platform();
  if (p.line) p.line->Flush();
  if (p.terminal) p.terminal->Present(gScreen);
}

int WaitForInput(int ms) {
  // Read before the signal flags are looked at (here and while the terminal
  // is brought up to date): a signal after this ends the wait at once.
  std::uint32_t signalsSeen = SignalsNoted();
  ActOnSignals();
  UpdateOutputs();
  PlatformDevices& p = Platform();
  int fds[2];
  int count = 0;
  auto due = [&ms](int deviceMs) {
    if (deviceMs >= 0 && (ms < 0 || deviceMs < ms)) ms = deviceMs;
  };
  if (!gHeldKeyCodes.empty()) due(0);
  if (p.keyboard) {
    if (p.keyboard->PollFd() >= 0) fds[count++] = p.keyboard->PollFd();
    due(p.keyboard->DueInMs());
  }
  if (p.line) {
    if (p.line->PollFd() >= 0) fds[count++] = p.line->PollFd();
    due(p.line->DueInMs());
  }
  if (p.terminal) due(p.terminal->DueInMs());
  int waited = p.clock->WaitForInput(fds, count, ms, signalsSeen);
  ActOnSignals();
  return waited;
}

void Delay(int ms) {
  ActOnSignals();
  UpdateOutputs();
  Platform().clock->Sleep(ms);
  ActOnSignals();
}

void Sound(int) {
  if (Platform().terminal) Platform().terminal->Bell();
}

void NoSound() {}

TimeOfDay GetTimeOfDay() {
  return Platform().clock->Now();
}

TimeOfDay GetSteadyTimeOfDay() {
  return Platform().clock->SteadyNow();
}

void SetCursorShape(int start, int end) {
  gScreen.SetCursorVisible(start <= end);
  if (Platform().terminal) Platform().terminal->SetCursorShape(start, end);
}

void WriteScreenCell(int cell, std::uint8_t ch, std::uint8_t attr) {
  gScreen.PokeCell(cell, ch, attr);
}

bool LocalScreenShown() {
  return Platform().terminal != nullptr;
}

void ReleaseLocalConsole() {
  PlatformDevices& p = Platform();
  if (p.terminal) p.terminal->Release();
  if (p.keyboard) p.keyboard->Restore();
  p.terminal = nullptr;
  p.keyboard = nullptr;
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
