#include "door/output/pipe_codes.h"

#include <string>
#include <string_view>

#include "door/input/fossil.h"
#include "door/output/door_output.h"
#include "door/session/door_session.h"
#include "platform/terminal/console.h"
#include "text/text_helpers.h"

void PipeWrite(const PString& text) {
  const std::string_view bytes = text.view();
  // Plain characters (and bars that start no code) between two codes go to
  // DoorWrite as one text: the same bytes in the same order as one write per
  // character, without a call per character.
  std::size_t runStart = 0;
  auto writeRun = [&](std::size_t end) {
    if (end > runStart) DoorWrite(PString(bytes.substr(runStart, end - runStart)));
  };

  std::size_t i = 0;
  while (i < bytes.size()) {
    PipeCodeKind kind = PipeCodeAt(bytes, i);
    if (kind == PipeCodeKind::kNone) {
      // A plain byte, or a bar that starts no code: it is shown and the scan
      // goes on right after it.
      ++i;
      continue;
    }
    writeRun(i);
    if (kind == PipeCodeKind::kLineEnd) {
      if (!door.localMode) FossilWrite("\r\n");
      ConsoleWriteLine(PString());
      i += 3;
      runStart = i;
      continue;
    }
    NumberResult number = TextToNumber(PString(bytes.substr(i + 1, 2)));
    if (number.value >= 1 && number.value <= 15)
      SetForeground(static_cast<std::uint8_t>(number.value));
    else if (number.value >= 16 && number.value <= 23)
      SetBackground(static_cast<std::uint8_t>(number.value - 16));
    i += 3;
    runStart = i;
  }
  writeRun(bytes.size());
}

void PipeWriteLine(const PString& text) {
  PipeWrite(text);
  DoorNewLine();
}

PipeCodeKind PipeCodeAt(std::string_view text, std::size_t at) {
  if (at >= text.size() || text[at] != '|') return PipeCodeKind::kNone;
  // The code is the two bytes after the bar, or fewer at the end.
  const std::string_view code = text.substr(at + 1, 2);
  if (code == "CR") return PipeCodeKind::kLineEnd;
  return TextToNumber(PString(code)).ok ? PipeCodeKind::kNumber : PipeCodeKind::kNone;
}

PString WithoutPipeCodes(const PString& text) {
  const std::string_view bytes = text.view();
  PString plain;
  std::size_t i = 0;
  while (i < bytes.size()) {
    PipeCodeKind kind = PipeCodeAt(bytes, i);
    if (kind != PipeCodeKind::kNone) {
      if (kind == PipeCodeKind::kLineEnd) plain += ' ';
      i += 3;
      continue;
    }
    plain += bytes[i];
    ++i;
  }
  return plain;
}

std::uint8_t VisibleLength(const PString& text) {
  // Every bar is counted as the start of a three-byte code, whatever follows.
  unsigned length = static_cast<unsigned>(text.size());
  for (char c : text.view())
    if (c == '|') length -= 3;
  return static_cast<std::uint8_t>(length);
}

PString CenterText(const PString& text) {
  int spaces = 40 - VisibleLength(text) / 2;
  if (spaces < 1) return text;
  return PString(std::string(static_cast<std::size_t>(spaces), ' ')) + text;
}
