// Feeds the telnet reader, the UTF-8 key reader and the caller channel that
// drives them. The input is read twice: as raw bytes from a client (nothing
// may crash, no more data than bytes may come out), and as a script of pieces
// from which a well-formed client stream is built, each byte with the time it
// arrives, together with the data it must give: commands of every kind with
// any option and any subnegotiation payload (IAC doubled inside), IAC IAC,
// CR NUL and CR LF, pauses anywhere (inside a command too, which stays one
// command however long the pause), and subnegotiations that run past their
// bound. The reader must give exactly that data, so no command byte ever
// comes out as data and IAC IAC always does. The channel must give the same
// keys on a line that can look ahead (a socket) and one that cannot (a pipe).
// The cursor report filter of /UA is read both ways too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/line/caller_channel.h"
#include "platform/line/caller_code_page.h"
#include "platform/line/cursor_report.h"
#include "platform/line/telnet.h"
#include "tests/fakes/fuzz_support.h"

namespace {

struct TimedByte {
  std::uint8_t byte;
  long long atMs;  // a multiple of 10, as the channel's clock counts hundredths
};

// The client stream of a script, built piece by piece.
struct Script {
  std::vector<TimedByte> stream;
  std::string expected;
  long long nowMs = 0;
  long long pauseMs = 0;    // a pause still to come
  std::size_t pauseAt = 0;  // before this byte of the next piece
  std::size_t inPiece = 0;

  void BeginPiece() { inPiece = 0; }
  // Appends one byte of the piece; returns the pause that came before it.
  long long Put(std::uint8_t byte) {
    long long paused = 0;
    if (pauseMs > 0 && inPiece == pauseAt) {
      nowMs += pauseMs;
      paused = pauseMs;
      pauseMs = 0;
    }
    ++inPiece;
    stream.push_back({byte, nowMs});
    return paused;
  }
  void EndPiece() { pauseAt = 0; }  // a pause past the piece comes before the next
};

std::string Feed(TelnetReader& reader, const std::vector<TimedByte>& bytes) {
  std::string data;
  for (const TimedByte& b : bytes) {
    std::uint8_t out = 0;
    if (reader.Feed(b.byte, b.atMs, out)) data += static_cast<char>(out);
  }
  return data;
}

// The keys a channel gives for `bytes`, each batch of bytes with the same
// time put on the line at once and every key read before the clock moves on.
// With `ask`, cursor position reports are taken out as /UA does.
std::string ChannelKeys(const std::vector<TimedByte>& bytes, bool telnet, bool utf8, bool canPeek,
                        bool ask = false) {
  FuzzClock clock;
  const long long start = clock.ms_;
  FuzzLine line;
  line.canPeek = canPeek;
  CallerChannel channel(line, telnet, utf8, clock);
  channel.SetAskingTerminal(ask);
  std::string keys;
  // Reads keys until the line is empty; a pass may give none (a long run of
  // commands), but every pass takes bytes or gives a key.
  auto drain = [&] {
    for (;;) {
      std::size_t before = line.input.size();
      std::uint8_t key = 0;
      if (channel.ReadByte(key))
        keys += static_cast<char>(key);
      else if (line.input.empty() || line.input.size() == before)
        break;
    }
  };
  for (std::size_t i = 0; i < bytes.size();) {
    clock.ms_ = start + bytes[i].atMs;
    for (long long at = bytes[i].atMs; i < bytes.size() && bytes[i].atMs == at; ++i)
      line.input.push_back(bytes[i].byte);
    drain();
    FUZZ_CHECK(line.input.empty());
  }
  // A report left half-way gives its bytes as keys, then a character left
  // cut off gives its '?'.
  clock.ms_ += kCursorReportLimitMs + 10;
  drain();
  clock.ms_ += kUtf8CharacterLimitMs + 10;
  drain();
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);

  // Raw bytes, the clock moving by a step that the byte chooses.
  std::vector<TimedByte> rawTimed;
  long long rawNow = 0;
  for (std::uint8_t b : raw) {
    rawTimed.push_back({b, rawNow});
    rawNow += (b & 0x0F) * 170;  // 0 to 2.5 s, either side of every bound
  }
  TelnetReader rawReader;
  FUZZ_CHECK(Feed(rawReader, rawTimed).size() <= raw.size());
  // Looked at in blocks or read a byte at a time, the same keys.
  std::string peeked = ChannelKeys(rawTimed, true, true, true);
  FUZZ_CHECK(peeked == ChannelKeys(rawTimed, true, true, false));
  FUZZ_CHECK(peeked.size() <= raw.size() + 1);
  // So with cursor reports taken out as /UA does.
  std::string asked = ChannelKeys(rawTimed, true, true, true, true);
  FUZZ_CHECK(asked == ChannelKeys(rawTimed, true, true, false, true));
  FUZZ_CHECK(asked.size() <= raw.size() + 1);

  // The script: each piece is a kind byte and, for some kinds, an argument.
  Script s;
  for (std::size_t i = 0; i < size;) {
    std::uint8_t kind = data[i++] % 10;
    std::uint8_t arg = i < size ? data[i] : 0;
    s.BeginPiece();
    switch (kind) {
      case 0:  // a data byte other than IAC and CR
        if (arg == 0xFF || arg == '\r') arg = 'x';
        s.Put(arg);
        s.expected += static_cast<char>(arg);
        ++i;
        break;
      case 1:  // IAC IAC
        s.Put(0xFF);
        s.Put(0xFF);
        s.expected += '\xff';
        break;
      case 2:  // WILL, WONT, DO or DONT with any option byte
        s.Put(0xFF);
        s.Put(static_cast<std::uint8_t>(251 + (arg & 3)));
        s.Put(i + 1 < size ? data[i + 1] : 1);
        i += 2;
        break;
      case 3: {  // SB, a payload of up to 15 bytes with IAC doubled, IAC SE
        std::size_t length = arg & 15;
        ++i;
        s.Put(0xFF);
        s.Put(0xFA);
        for (std::size_t k = 0; k < length && i < size; ++k, ++i) {
          s.Put(data[i]);
          if (data[i] == 0xFF) s.Put(0xFF);
        }
        s.Put(0xFF);
        s.Put(0xF0);
        break;
      }
      case 4:  // a two-byte command, 240-249, or an unknown byte below 240
        s.Put(0xFF);
        s.Put(arg == 0xFF || (arg >= 250 && arg <= 254) ? 241 : arg);
        ++i;
        break;
      case 5:    // Enter as CR NUL
      case 6: {  // Enter as CR LF
        std::uint8_t partner = kind == 5 ? 0 : '\n';
        s.Put('\r');
        s.expected += '\r';
        // A partner that comes long after its CR is a key of its own.
        if (s.Put(partner) > kTelnetCrPairLimitMs) s.expected += static_cast<char>(partner);
        break;
      }
      case 7:  // a bare CR followed by a plain key
        s.Put('\r');
        s.Put('k');
        s.expected += "\rk";
        break;
      case 8:  // a pause of up to 10.2 s before some byte of the next piece
        s.pauseMs = arg * 40LL;
        s.pauseAt = i + 1 < size ? data[i + 1] % 4 : 0;
        i += 2;
        continue;  // the pause is for the next piece
      default: {   // SB whose payload runs past the bound; what follows is data
        s.Put(0xFF);
        s.Put(0xFA);
        s.Put(arg == 0xFF ? 0x18 : arg);  // the option
        ++i;
        for (int k = 0; k < kTelnetSubnegotiationLimit; ++k) s.Put('p');
        s.Put('d');
        s.expected += 'd';
        break;
      }
    }
    s.EndPiece();
  }
  TelnetReader reader;
  FUZZ_CHECK(Feed(reader, s.stream) == s.expected);
  FUZZ_CHECK(!reader.InCommand());
  FUZZ_CHECK(ChannelKeys(s.stream, true, false, true) == s.expected);
  FUZZ_CHECK(ChannelKeys(s.stream, true, false, false) == s.expected);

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
