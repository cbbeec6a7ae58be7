// Feeds arbitrary pipe-coded texts to PipeWrite, PipeWriteLine, VisibleLength
// and CenterText, and checks the bytes sent to the caller against a plain
// character-by-character reading of the pipe-code rules, the colour fields
// and the local screen.
//
// Input: one flag byte, then commands, each an operation byte, a length byte
// and up to that many bytes of text. Flags: bit 0 ansiEnabled, bit 1
// localMode, bits 2-4 curBackground, bits 5-7 curForeground (times 2).
// Operations (low 2 bits): PipeWrite, PipeWriteLine, PipeWrite of the
// centred text, and the measures alone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/output/door_output.h"
#include "door/output/pipe_codes.h"
#include "door/session/door_session.h"
#include "platform/terminal/console.h"
#include "tests/fakes/fuzz_support.h"
#include "text/text_helpers.h"

namespace {

// What the caller should receive for `text`, one character at a time;
// `foreground` and `background` follow the colour codes.
std::string ExpectedRemote(std::string_view text, bool ansi, std::uint8_t& foreground,
                           std::uint8_t& background) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] != '|') {
      out += text[pos++];
      continue;
    }
    std::string_view code = text.substr(pos + 1, 2);
    if (code == "CR") {
      out += "\r\n";
      pos += 3;
      continue;
    }
    NumberResult number = TextToNumber(PString(code));
    if (!number.ok) {
      out += '|';
      ++pos;
      continue;
    }
    if (ansi && number.value >= 1 && number.value <= 15) {
      foreground = static_cast<std::uint8_t>(number.value);
      out += ForegroundSequence(foreground, background).view();
    } else if (ansi && number.value >= 16 && number.value <= 23) {
      background = static_cast<std::uint8_t>(number.value - 16);
      out += BackgroundSequence(background).view();
    }
    pos += 3;
  }
  return out;
}

void CheckScreen() {
  const ScreenModel& s = LocalScreen();
  FUZZ_CHECK(1 <= s.WindowLeft() && s.WindowLeft() <= s.WindowRight() && s.WindowRight() <= 80);
  FUZZ_CHECK(1 <= s.WindowTop() && s.WindowTop() <= s.WindowBottom() && s.WindowBottom() <= 25);
  FUZZ_CHECK(s.WindowLeft() <= s.ScreenX() && s.ScreenX() <= s.WindowRight());
  FUZZ_CHECK(s.WindowTop() <= s.ScreenY() && s.ScreenY() <= s.WindowBottom());
}

void CheckMeasures(const PString& text) {
  int bars = 0;
  for (char c : text.view()) bars += c == '|';
  const std::uint8_t visible = VisibleLength(text);
  FUZZ_CHECK(visible == static_cast<std::uint8_t>(text.size() - 3 * bars));
  const PString centered = CenterText(text);
  const int spaces = 40 - visible / 2;
  if (spaces < 1) {
    FUZZ_CHECK(centered == text);
  } else {
    FUZZ_CHECK(centered.view() ==
               (std::string(static_cast<std::size_t>(spaces), ' ') + text.str()).substr(0, 255));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  FuzzDoor fuzz;
  fuzz.AfterDoorStart();
  const std::uint8_t flags = data[0];
  door.ansiEnabled = (flags & 1) != 0;
  door.localMode = (flags & 2) != 0;
  door.curBackground = (flags >> 2) & 7;
  door.curForeground = static_cast<std::uint8_t>(((flags >> 5) & 7) * 2);
  std::uint8_t foreground = door.curForeground;
  std::uint8_t background = door.curBackground;

  std::size_t pos = 1;
  int code = FuzzRun([&] {
    while (pos + 1 < size) {
      const int operation = data[pos++] & 3;
      std::size_t length = data[pos++];
      if (length > size - pos) length = size - pos;
      const PString text(std::string_view(reinterpret_cast<const char*>(data + pos), length));
      pos += length;

      CheckMeasures(text);
      if (operation == 3) continue;
      const PString written = operation == 2 ? CenterText(text) : text;
      std::string expected =
          ExpectedRemote(written.view(), door.ansiEnabled, foreground, background);
      if (operation == 1) expected += "\r\n";

      const std::size_t before = fuzz.line.sent.size();
      if (operation == 1)
        PipeWriteLine(written);
      else
        PipeWrite(written);
      const std::string_view sent = std::string_view(fuzz.line.sent).substr(before);

      if (door.localMode) {
        FUZZ_CHECK(sent.empty());
      } else if (!door.ansiEnabled || written.Find('n') == std::string_view::npos) {
        FUZZ_CHECK(sent == expected);
      } else {
        // The interpreter may answer an ESC [ ... n in the text with a cursor
        // position report between the characters; the rest is the same.
        FUZZ_CHECK(sent.size() >= expected.size());
      }
      FUZZ_CHECK(door.curForeground == foreground);
      FUZZ_CHECK(door.curBackground == background);
      FUZZ_CHECK(door.curForeground <= 15 && door.curBackground <= 7);
      CheckScreen();
    }
  });
  FUZZ_CHECK(code == -1);
  return 0;
}
