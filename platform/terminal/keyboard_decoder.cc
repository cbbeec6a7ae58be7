#include "platform/terminal/keyboard_decoder.h"

#include "platform/terminal/cp437.h"

namespace {

using namespace ScanCode;

// The forms xterm, the vt terminals, rxvt and the Linux console send, with
// the cursor keys in both normal (CSI) and application (SS3) mode.
const KeySequence kBuiltIn[] = {
    {"\x1b[A", kUp},       {"\x1b[B", kDown},     {"\x1b[C", kRight},    {"\x1b[D", kLeft},
    {"\x1bOA", kUp},       {"\x1bOB", kDown},     {"\x1bOC", kRight},    {"\x1bOD", kLeft},
    {"\x1b[H", kHome},     {"\x1bOH", kHome},     {"\x1b[1~", kHome},    {"\x1b[7~", kHome},
    {"\x1b[F", kEnd},      {"\x1bOF", kEnd},      {"\x1b[4~", kEnd},     {"\x1b[8~", kEnd},
    {"\x1b[2~", kInsert},  {"\x1b[3~", kDelete},  {"\x1b[5~", kPageUp},  {"\x1b[6~", kPageDown},
    {"\x1bOP", kF1},       {"\x1bOQ", kF1 + 1},   {"\x1bOR", kF1 + 2},   {"\x1bOS", kF1 + 3},
    {"\x1b[11~", kF1},     {"\x1b[12~", kF1 + 1}, {"\x1b[13~", kF1 + 2}, {"\x1b[14~", kF1 + 3},
    {"\x1b[[A", kF1},      {"\x1b[[B", kF1 + 1},  {"\x1b[[C", kF1 + 2},  {"\x1b[[D", kF1 + 3},
    {"\x1b[[E", kF1 + 4},  {"\x1b[15~", kF1 + 4}, {"\x1b[17~", kF1 + 5}, {"\x1b[18~", kF1 + 6},
    {"\x1b[19~", kF1 + 7}, {"\x1b[20~", kF1 + 8}, {"\x1b[21~", kF1 + 9}, {"\x1b[23~", kF11},
    {"\x1b[24~", kF12},    {"\x1b[Z", kShiftTab},
};

bool IsFinalByte(unsigned char c) {
  return c >= 0x40 && c <= 0x7E;
}
bool IsParameterByte(unsigned char c) {
  return c >= 0x20 && c <= 0x3F;
}

}  // namespace

std::uint8_t AltScanCode(char c) {
  // The PC numbers its keys row by row: Q-P 16-25, A-L 30-38, Z-M 44-50.
  static constexpr const char* kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr std::uint8_t kFirst[] = {16, 30, 44};
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (int row = 0; row < 3; ++row)
    for (int i = 0; kRows[row][i]; ++i)
      if (kRows[row][i] == c) return static_cast<std::uint8_t>(kFirst[row] + i);
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(120 + c - '1');
  if (c == '0') return 129;
  if (c == '-') return 130;
  if (c == '=') return 131;
  return 0;
}

KeyDecoder::KeyDecoder(const std::vector<KeySequence>& extra)
    : sequences_(std::begin(kBuiltIn), std::end(kBuiltIn)) {
  for (const KeySequence& sequence : extra)
    if (sequence.bytes.size() >= 2 && sequence.bytes[0] == '\x1b') sequences_.push_back(sequence);
}

void KeyDecoder::Feed(std::string_view bytes, std::string& keys) {
  held_.append(bytes);
  Decode(false, keys);
}

void KeyDecoder::Flush(std::string& keys) {
  Decode(true, keys);
}

void KeyDecoder::Decode(bool flushing, std::string& keys) {
  while (!held_.empty()) {
    unsigned char byte = static_cast<unsigned char>(held_[0]);
    std::size_t used = 1;
    if (byte == 0x1B) {
      used = DecodeEscape(flushing, keys);
    } else if (byte >= 0x80) {
      used = DecodeUtf8(flushing, keys);
    } else if (byte == 127) {
      keys += '\x08';  // DEL from the Backspace key
    } else if (byte == 0) {
      keys += std::string("\0\x03", 2);  // Ctrl-@ is the PC's extended key 3
    } else {
      keys += static_cast<char>(byte);
    }
    if (used == 0) return;
    held_.erase(0, used);
  }
}

std::size_t KeyDecoder::DecodeEscape(bool flushing, std::string& keys) {
  const std::string& s = held_;
  std::size_t best = 0;
  std::uint8_t scanCode = 0;
  bool couldGrow = false;
  for (const KeySequence& sequence : sequences_) {
    const std::string& b = sequence.bytes;
    if (b.size() <= s.size()) {
      if (s.compare(0, b.size(), b) == 0 && b.size() > best) {
        best = b.size();
        scanCode = sequence.scanCode;
      }
    } else if (b.compare(0, s.size(), s) == 0) {
      couldGrow = true;
    }
  }
  // An unfinished control sequence (CSI: ESC [ parameters final) also waits.
  if (s.size() >= 2 && s[1] == '[') {
    std::size_t i = 2;
    while (i < s.size() && IsParameterByte(static_cast<unsigned char>(s[i]))) ++i;
    if (i == s.size()) couldGrow = true;
  }
  if (couldGrow && !flushing) return 0;
  if (best > 0) {
    keys += '\0';
    keys += static_cast<char>(scanCode);
    return best;
  }
  if (s.size() == 1) {
    if (!flushing) return 0;
    keys += '\x1b';
    return 1;
  }
  if (s[1] == '[') {
    std::size_t i = 2;
    while (i < s.size() && IsParameterByte(static_cast<unsigned char>(s[i]))) ++i;
    if (i < s.size() && IsFinalByte(static_cast<unsigned char>(s[i])))
      return i + 1;  // a key the PC does not have (Ctrl-Up, a mouse report): dropped
  } else if (s[1] == 'O' && s.size() >= 3) {
    return 3;  // an application-mode key the PC does not have
  } else if (std::uint8_t alt = AltScanCode(s[1])) {
    keys += '\0';
    keys += static_cast<char>(alt);
    return 2;
  }
  keys += '\x1b';
  return 1;
}

std::size_t KeyDecoder::DecodeUtf8(bool flushing, std::string& keys) {
  const std::string& s = held_;
  unsigned char lead = static_cast<unsigned char>(s[0]);
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0) return 1;  // not the start of a character: dropped
  char32_t codePoint = lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= s.size()) return flushing ? s.size() : 0;
    unsigned char next = static_cast<unsigned char>(s[i]);
    if ((next & 0xC0) != 0x80) return i;  // broken character: its bytes are dropped
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // A character typed on a Unicode terminal arrives as its code page 437
  // byte, the byte a PC keyboard would give; others have no key.
  int byte = Cp437UpperByteOf(codePoint);
  if (byte >= 0) keys += static_cast<char>(byte);
  return length;
}
