#include "door/output/local_ansi.h"

#include <string_view>

#include "door/input/fossil.h"
#include "door/session/door_session.h"
#include "platform/terminal/console.h"
#include "text/text_helpers.h"

// States: Text (neither flag), Escape (ansiEscapeSeen), Parameters (both
// flags). Everything lives in DoorSession, so a sequence may be split across
// any number of writes.

namespace {

constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kFormFeed = 12;
constexpr int kTabWidth = 8;

// ANSI colour digit d is the PC colour kPcColorOfDigit[d].
constexpr std::uint8_t kPcColorOfDigit[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The bytes that end an ESC [ sequence.
bool IsCommandByte(std::uint8_t byte) {
  return std::string_view("ABCDHJKfmnrsu").find(static_cast<char>(byte)) != std::string_view::npos;
}

// A byte the Text state hands to the console unchanged.
bool IsPlainByte(std::uint8_t byte) {
  return byte != kEsc && byte != kTab && byte != kFormFeed;
}

// A parameter as a 16-bit signed number: empty or not wholly a number is 0,
// a larger number keeps its low 16 bits.
int ParamNumber(std::string_view text) {
  return static_cast<std::int16_t>(TextToNumber(PString(text)).value);
}

int AtLeastOne(int n) {
  return n < 1 ? 1 : n;
}

void WriteTab() {
  static const PString kSpace(" ");
  // Stops fall on window columns 8, 16, ...: a space first, then more until
  // the column is a stop. A window narrower than one stop has no stop at all,
  // so the TAB is one space there (rather than spaces without end).
  ConsoleWrite(kSpace);
  if (LocalScreen().WindowRight() - LocalScreen().WindowLeft() + 1 < kTabWidth) return;
  while (CursorX() % kTabWidth != 0) ConsoleWrite(kSpace);
}

void CursorPosition(std::string_view params) {
  // CUP: ESC [ row ; column H. The column is all the text after the first ";".
  int row = 0, column = 1;
  std::size_t semi = params.find(';');
  if (semi == std::string_view::npos) {
    row = ParamNumber(params);
  } else {
    row = ParamNumber(params.substr(0, semi));
    column = ParamNumber(params.substr(semi + 1));
  }
  row = AtLeastOne(row);
  column = AtLeastOne(column);
  if (column > 80 || row > 25) return;
  MoveCursor(column, row);
}

void EraseInDisplay(std::string_view params) {
  // The part below (0) or above (1) the cursor row is cleared by turning it
  // into a window of its own; the window then ends as screen rows 2 to 25.
  switch (ParamNumber(params)) {
    case 0:
      door.ansiSavedX = static_cast<std::uint8_t>(CursorX());
      door.ansiSavedY = static_cast<std::uint8_t>(CursorY());
      SetWindow(1, door.ansiSavedY + 1, 80, 25);
      break;
    case 1:
      door.ansiSavedX = static_cast<std::uint8_t>(CursorX());
      door.ansiSavedY = static_cast<std::uint8_t>(CursorY());
      SetWindow(1, 2, 80, CursorY());
      break;
    case 2:
      ClearWindow();
      return;
    default:
      return;
  }
  SetTextBackground(0);
  ClearWindow();
  SetWindow(1, 2, 80, 25);
  MoveCursor(door.ansiSavedX, door.ansiSavedY);
}

void ApplyColorParameter(int parameter) {
  switch (parameter) {
    case 0:
      door.ansiBold = false;
      door.ansiBackground = 0;
      door.ansiForeground = 7;
      break;
    case 1:
      door.ansiBold = true;
      break;
    case 2:
      door.ansiBold = false;  // a bright bit already in ansiForeground stays
      break;
    case 4:
      door.ansiForeground = 1;
      door.ansiBold = false;
      break;
    case 7:
      door.ansiBackground = 7;
      if (door.ansiForeground == 7) door.ansiForeground = 0;
      break;
    default:
      if (parameter >= 30 && parameter <= 37)
        door.ansiForeground = kPcColorOfDigit[parameter - 30];
      else if (parameter >= 40 && parameter <= 47)
        door.ansiBackground = kPcColorOfDigit[parameter - 40];
      break;
  }
  // After every parameter, recognised or not.
  if (door.ansiBold) door.ansiForeground |= 8;
  SetTextColor(door.ansiForeground);
  SetTextBackground(door.ansiBackground);
}

void SetColorsFromParameters(std::string_view params) {
  // SGR: ESC [ p ; p ; ... m. ansiParams holds the first four; every
  // parameter, also the fifth and later ones, is carried out in order.
  for (std::int16_t& slot : door.ansiParams) slot = 0;
  std::size_t index = 0;
  for (;;) {
    std::size_t semi = params.find(';');
    int parameter = ParamNumber(params.substr(0, semi));
    if (index < 4) door.ansiParams[index] = static_cast<std::int16_t>(parameter);
    ++index;
    ApplyColorParameter(parameter);
    if (semi == std::string_view::npos) break;
    params.remove_prefix(semi + 1);
  }
}

void ReportCursorPosition() {
  // CPR: ESC [ row ; column R, window-relative.
  if (door.localMode) return;
  FossilWrite(PString("\x1b[") + WordToText(static_cast<std::uint16_t>(CursorY())) + ";" +
              WordToText(static_cast<std::uint16_t>(CursorX())) + "R");
}

void ScrollRegion(std::string_view params) {
  // DECSTBM: ESC [ top ; bottom r, taken as 0-based screen rows.
  int top = 0, bottom = 0;
  std::size_t semi = params.find(';');
  if (semi == std::string_view::npos) {
    bottom = ParamNumber(params);
  } else {
    top = ParamNumber(params.substr(0, semi));
    bottom = ParamNumber(params.substr(semi + 1));
  }
  SetWindow(1, top + 1, 80, bottom + 1);
}

void EscapeByte(std::uint8_t byte) {
  switch (byte) {
    case '[':
      door.ansiCsiSeen = true;
      return;
    case '7':  // DECSC
      door.ansiSavedX = static_cast<std::uint8_t>(CursorX());
      door.ansiSavedY = static_cast<std::uint8_t>(CursorY());
      door.ansiSavedAttribute = TextAttribute();
      break;
    case '8':  // DECRC
      MoveCursor(door.ansiSavedX, door.ansiSavedY);
      SetTextAttribute(door.ansiSavedAttribute);
      break;
    case 'A':
      MoveCursor(CursorX(), CursorY() - 1);
      break;
    case 'B':
      MoveCursor(CursorX(), CursorY() + 1);
      break;
    case 'C':
      MoveCursor(CursorX() + 1, CursorY());
      break;
    case 'H':
      MoveCursor(1, 1);
      break;
    case 'K':
      ClearToLineEnd();
      break;
    default:
      return;  // ignored; the sequence goes on
  }
  door.ansiEscapeSeen = false;
}

}  // namespace

void LocalAnsiWrite(const PString& text) {
  const std::string_view bytes = text.view();
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (!door.ansiEscapeSeen) {
      // A run of plain bytes goes to the console in one write.
      std::size_t end = i;
      while (end < bytes.size() && IsPlainByte(static_cast<std::uint8_t>(bytes[end]))) ++end;
      if (end > i) {
        ConsoleWrite(PString(bytes.substr(i, end - i)));
        i = end;
        continue;
      }
    }
    LocalAnsiChar(static_cast<std::uint8_t>(bytes[i]));
    ++i;
  }
}

void LocalAnsiChar(std::uint8_t byte) {
  if (door.ansiCsiSeen) {
    door.ansiParamText += static_cast<char>(byte);  // beyond 255 bytes: dropped
    if (IsCommandByte(byte)) LocalAnsiCommand(byte);
    return;
  }
  if (door.ansiEscapeSeen) {
    EscapeByte(byte);
    return;
  }
  switch (byte) {
    case kEsc:
      door.ansiEscapeSeen = true;
      break;
    case kTab:
      WriteTab();
      break;
    case kFormFeed:
      ClearWindow();
      break;
    default:
      ConsoleWrite(PString::OfChar(static_cast<char>(byte)));
      break;
  }
}

void LocalAnsiCommand(std::uint8_t command) {
  // The collected text ends with the command byte (unless the 255-byte cut
  // dropped it; then its last byte goes instead).
  PString collected = door.ansiParamText;
  collected.PopBack();
  const std::string_view params = collected.view();

  switch (command) {
    case 'A':  // CUU
      MoveCursor(CursorX(), CursorY() - AtLeastOne(ParamNumber(params)));
      break;
    case 'B':  // CUD
      MoveCursor(CursorX(), CursorY() + AtLeastOne(ParamNumber(params)));
      break;
    case 'C':  // CUF
      MoveCursor(CursorX() + AtLeastOne(ParamNumber(params)), CursorY());
      break;
    case 'D': {  // CUB
      int column = CursorX() - AtLeastOne(ParamNumber(params));
      if (column >= 1) MoveCursor(column, CursorY());
      break;
    }
    case 'H':
    case 'f':
      CursorPosition(params);
      break;
    case 'J':
      EraseInDisplay(params);
      break;
    case 'K':
      ClearToLineEnd();
      break;
    case 'm':
      SetColorsFromParameters(params);
      break;
    case 'n':
      ReportCursorPosition();
      break;
    case 'r':
      ScrollRegion(params);
      break;
    case 's':
      door.ansiSavedX = static_cast<std::uint8_t>(CursorX());
      door.ansiSavedY = static_cast<std::uint8_t>(CursorY());
      break;
    case 'u':
      MoveCursor(door.ansiSavedX, door.ansiSavedY);
      break;
    default:
      break;
  }
  door.ansiEscapeSeen = false;
  door.ansiCsiSeen = false;
  door.ansiParamText = PString();
}
