// Feeds the telnet reader and the UTF-8 key reader. The input is read twice:
// as raw bytes from a client (nothing may crash, no more data than bytes
// may come out), and as a script of pieces from which a well-formed client
// stream is built with the data it must give: commands of every kind with
// any option and any subnegotiation payload (IAC doubled inside), IAC IAC,
// CR NUL and CR LF. The reader must give exactly that data, so no command
// byte ever comes out as data and IAC IAC always does. The cursor report
// filter of /UA is read both ways too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/line/caller_code_page.h"
#include "platform/line/cursor_report.h"
#include "platform/line/telnet.h"
#include "tests/fakes/fuzz_support.h"

namespace {

std::string Feed(TelnetReader& reader, const std::string& bytes) {
  std::string data;
  for (char c : bytes) {
    std::uint8_t out = 0;
    if (reader.Feed(static_cast<std::uint8_t>(c), 0, out)) data += static_cast<char>(out);
  }
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);

  TelnetReader rawReader;
  FUZZ_CHECK(Feed(rawReader, raw).size() <= raw.size());

  // The script: each piece is a kind byte and, for some kinds, an argument.
  std::string stream, expected;
  for (std::size_t i = 0; i < size;) {
    std::uint8_t kind = data[i++] % 8;
    std::uint8_t arg = i < size ? data[i] : 0;
    switch (kind) {
      case 0:  // a data byte other than IAC and CR
        if (arg == 0xFF || arg == '\r') arg = 'x';
        stream += static_cast<char>(arg);
        expected += static_cast<char>(arg);
        ++i;
        break;
      case 1:  // IAC IAC
        stream += "\xff\xff";
        expected += '\xff';
        break;
      case 2:  // WILL, WONT, DO or DONT with any option byte
        stream += '\xff';
        stream += static_cast<char>(251 + (arg & 3));
        stream += i + 1 < size ? static_cast<char>(data[i + 1]) : '\x01';
        i += 2;
        break;
      case 3: {  // SB, a payload of up to 15 bytes with IAC doubled, IAC SE
        std::size_t length = arg & 15;
        ++i;
        stream += "\xff\xfa";
        for (std::size_t k = 0; k < length && i < size; ++k, ++i) {
          stream += static_cast<char>(data[i]);
          if (data[i] == 0xFF) stream += '\xff';
        }
        stream += "\xff\xf0";
        break;
      }
      case 4:  // a two-byte command, 240-249, or an unknown byte below 240
        stream += '\xff';
        stream += static_cast<char>(arg == 0xFF || (arg >= 250 && arg <= 254) ? 241 : arg);
        ++i;
        break;
      case 5:  // Enter as CR NUL
        stream += std::string("\r\0", 2);
        expected += '\r';
        break;
      case 6:  // Enter as CR LF
        stream += "\r\n";
        expected += '\r';
        break;
      default:  // a bare CR followed by a plain key
        stream += "\rk";
        expected += "\rk";
        break;
    }
  }
  TelnetReader reader;
  FUZZ_CHECK(Feed(reader, stream) == expected);
  FUZZ_CHECK(!reader.InCommand());

  // UTF-8: code page 437 out and back is the same bytes; raw input gives no
  // more keys than bytes (plus one '?' for a character cut off by the bound).
  std::string utf8;
  AppendCallerUtf8(raw, utf8);
  Utf8KeyReader back;
  std::string keys;
  for (char c : utf8) {
    std::uint8_t out[2];
    int count = back.Feed(static_cast<std::uint8_t>(c), 0, out);
    FUZZ_CHECK(count >= 0 && count <= 1);
    for (int k = 0; k < count; ++k) keys += static_cast<char>(out[k]);
  }
  FUZZ_CHECK(keys == raw);
  Utf8KeyReader rawKeys;
  std::size_t keyCount = 0;
  for (char c : raw) {
    std::uint8_t out[2];
    keyCount += static_cast<std::size_t>(rawKeys.Feed(static_cast<std::uint8_t>(c), 0, out));
  }
  std::uint8_t late = 0;
  keyCount += rawKeys.Expire(kUtf8CharacterLimitMs + 1, late) ? 1 : 0;
  FUZZ_CHECK(keyCount <= raw.size());

  // Asking the caller's terminal (/UA): raw input loses only whole reports,
  // so the keys are the input in order with bytes left out; a script of
  // keys (no ESC), arrow keys and reports gives exactly its keys and its
  // last report.
  CursorReportFilter rawFilter;
  std::string passed;
  for (char c : raw) rawFilter.Feed(static_cast<std::uint8_t>(c), 0, passed);
  rawFilter.Expire(kCursorReportLimitMs + 1, passed);
  FUZZ_CHECK(!rawFilter.Pending());
  std::size_t at = 0;
  for (char c : passed) {
    at = raw.find(c, at);
    FUZZ_CHECK(at != std::string::npos);
    ++at;
  }
  std::string script, scriptKeys;
  CursorReport last;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    std::uint8_t arg = data[i + 1];
    switch (data[i] % 3) {
      case 0:  // a key other than ESC
        script += static_cast<char>(arg == 27 ? 'e' : arg);
        scriptKeys += static_cast<char>(arg == 27 ? 'e' : arg);
        break;
      case 1:  // an arrow key, ESC [ A-D
        script += std::string("\x1b[") + static_cast<char>('A' + arg % 4);
        scriptKeys += std::string("\x1b[") + static_cast<char>('A' + arg % 4);
        break;
      default:  // a report
        last = {1 + arg % 50, 1 + arg * 7 % 300};
        script += "\x1b[" + std::to_string(last.row) + ";" + std::to_string(last.column) + "R";
        break;
    }
  }
  CursorReportFilter filter;
  passed.clear();
  for (char c : script) filter.Feed(static_cast<std::uint8_t>(c), 0, passed);
  FUZZ_CHECK(passed == scriptKeys);
  CursorReport report;
  bool seen = filter.TakeReport(report);
  FUZZ_CHECK(seen == (last.row != 0));
  FUZZ_CHECK(!seen || (report.row == last.row && report.column == last.column));
  return 0;
}
