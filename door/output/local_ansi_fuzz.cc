// Feeds arbitrary bytes to the local ANSI interpreter, split into writes at
// points the fuzzer chooses, and checks after every write that the screen
// model, the interpreter's state and the caller's line stay sound.
//
// Input: one flag byte, then chunks, each a length byte and up to that many
// bytes. Flags: bit 0 localMode, bit 1 whole screen as window (else rows
// 1-24), bits 2-3 how chunks are written: LocalAnsiWrite, DoorWrite or
// DoorWriteLine (twice).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/output/door_output.h"
#include "door/output/local_ansi.h"
#include "door/session/door_session.h"
#include "platform/terminal/console.h"
#include "tests/fakes/fuzz_support.h"

namespace {

void CheckScreen() {
  const ScreenModel& s = LocalScreen();
  FUZZ_CHECK(1 <= s.WindowLeft() && s.WindowLeft() <= s.WindowRight() && s.WindowRight() <= 80);
  FUZZ_CHECK(1 <= s.WindowTop() && s.WindowTop() <= s.WindowBottom() && s.WindowBottom() <= 25);
  FUZZ_CHECK(s.WindowLeft() <= s.ScreenX() && s.ScreenX() <= s.WindowRight());
  FUZZ_CHECK(s.WindowTop() <= s.ScreenY() && s.ScreenY() <= s.WindowBottom());
  // Every colour the interpreter sets is 15 or less: blink never comes on.
  FUZZ_CHECK((s.TextAttribute() & 0x80) == 0);
}

void CheckInterpreter() {
  FUZZ_CHECK(door.ansiParamText.size() <= 255);
  FUZZ_CHECK(!door.ansiCsiSeen || door.ansiEscapeSeen);
  FUZZ_CHECK(door.ansiCsiSeen || door.ansiParamText.empty());
  FUZZ_CHECK(door.ansiForeground <= 15);
  FUZZ_CHECK(door.ansiBackground <= 7);
}

// Takes a decimal number without leading zeros (at most three digits) from
// `bytes` at `pos`.
bool TakeNumber(std::string_view bytes, std::size_t& pos, int& value) {
  std::size_t start = pos;
  value = 0;
  while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9' && pos - start < 3)
    value = value * 10 + (bytes[pos++] - '0');
  return pos > start && bytes[start] != '0';
}

// Everything the interpreter itself sends is cursor position reports,
// ESC [ row ; column R, inside the window.
void CheckReports(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    FUZZ_CHECK(bytes.substr(pos, 2) == "\x1b[");
    pos += 2;
    int row = 0, column = 0;
    FUZZ_CHECK(TakeNumber(bytes, pos, row));
    FUZZ_CHECK(pos < bytes.size() && bytes[pos] == ';');
    ++pos;
    FUZZ_CHECK(TakeNumber(bytes, pos, column));
    FUZZ_CHECK(pos < bytes.size() && bytes[pos] == 'R');
    ++pos;
    FUZZ_CHECK(row >= 1 && row <= 25 && column >= 1 && column <= 80);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  FuzzDoor fuzz;
  fuzz.AfterDoorStart();
  const std::uint8_t flags = data[0];
  door.localMode = (flags & 1) != 0;
  if (flags & 2) SetWindow(1, 1, 80, 25);
  const int mode = (flags >> 2) & 3;

  std::size_t pos = 1;
  int code = FuzzRun([&] {
    while (pos < size) {
      std::size_t length = data[pos++];
      if (length > size - pos) length = size - pos;
      PString chunk(std::string_view(reinterpret_cast<const char*>(data + pos), length));
      pos += length;

      std::size_t before = fuzz.line.sent.size();
      if (mode == 0) {
        LocalAnsiWrite(chunk);
      } else if (mode == 1) {
        DoorWrite(chunk);
      } else {
        DoorWriteLine(chunk);
      }
      CheckScreen();
      CheckInterpreter();

      std::string_view sent = std::string_view(fuzz.line.sent).substr(before);
      if (door.localMode) {
        FUZZ_CHECK(sent.empty());
      } else if (mode == 0) {
        CheckReports(sent);
      } else {
        // The caller gets the text (with CR LF, cut at 255) first; then the
        // interpreter's reports follow.
        PString expected = mode == 1 ? chunk : chunk + "\r\n";
        FUZZ_CHECK(sent.substr(0, expected.size()) == expected.view());
        CheckReports(sent.substr(expected.size()));
      }
    }
  });
  FUZZ_CHECK(code == -1);
  return 0;
}
