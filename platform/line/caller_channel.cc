#include "platform/line/caller_channel.h"

#include <memory>

namespace {

constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kNul = 0;
constexpr long long kDayMs = 24LL * 3600 * 1000;

}  // namespace

long long CallerChannel::NowMs() {
  TimeOfDay t = clock_.SteadyNow();
  long long now =
      dayBase_ + ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
  if (lastMs_ >= 0 && now < lastMs_) {
    if (lastMs_ - now > kDayMs / 2) {
      // The time of day went past midnight.
      dayBase_ += kDayMs;
      now += kDayMs;
    } else {
      now = lastMs_;  // the clock was set back a little: time stands still
    }
  }
  lastMs_ = now;
  return now;
}

void CallerChannel::Write(std::string_view bytes) {
  if (!utf8_ && !telnet_) {
    line_.Write(bytes);
    return;
  }
  out_.clear();
  if (utf8_) {
    // UTF-8 never holds the byte 0xFF, so nothing is left to escape.
    AppendCallerUtf8(bytes, out_);
  } else {
    AppendTelnetEscaped(bytes, out_);
  }
  line_.Write(out_);
}

void CallerChannel::TakeData(std::uint8_t data, long long now) {
  // Asking the caller's terminal: its cursor position reports are answers,
  // never keys, even when they come late.
  if (asking_) {
    passed_.clear();
    reportEnded_ = reportFilter_.Feed(data, now, passed_);
    for (char c : passed_) DecodeData(static_cast<std::uint8_t>(c), now);
    return;
  }
  DecodeData(data, now);
}

void CallerChannel::AddKey(std::uint8_t key) {
  if (keys_.size() < kHeldKeysMost) keys_ += static_cast<char>(key);
}

void CallerChannel::DecodeData(std::uint8_t data, long long now) {
  if (!utf8_) {
    AddKey(data);
    return;
  }
  std::uint8_t keys[2];
  int count = utf8Reader_.Feed(data, now, keys);
  for (int i = 0; i < count; ++i) AddKey(keys[i]);
}

void CallerChannel::TakeByte(std::uint8_t byte, long long now) {
  if (!telnet_) {
    TakeData(byte, now);
    return;
  }
  std::uint8_t data = 0;
  if (telnetReader_.Feed(byte, now, data)) TakeData(data, now);
}

std::size_t CallerChannel::TakeBlock(const std::uint8_t* bytes, std::size_t count, long long now,
                                     std::size_t keysBefore) {
  // Where the bytes that give the next data byte begin, and the telnet
  // reader as it was there. A data byte that cuts a UTF-8 character short is
  // not taken: the character's '?' is the key, and the byte stays on the
  // line with the telnet bytes that gave it (both of an IAC IAC), for the
  // next pass or for the BBS.
  std::size_t dataStart = 0;
  TelnetReader atDataStart = telnetReader_;
  for (std::size_t used = 0; used < count;) {
    if (utf8_ && !telnetReader_.InCommand()) {
      dataStart = used;
      atDataStart = telnetReader_;
    }
    std::uint8_t data = bytes[used++];
    if (telnet_ && !telnetReader_.Feed(data, now, data)) continue;
    // A byte that a half-read cursor report holds is no UTF-8 byte yet.
    if (utf8_ && !(asking_ && reportFilter_.Pending()) && utf8Reader_.CutsShort(data)) {
      AddKey(utf8Reader_.GiveUp());
      telnetReader_ = atDataStart;
      return dataStart;
    }
    TakeData(data, now);
    // A cursor position report ends the pass too: what follows it may have to
    // be read as UTF-8 once the report has been looked at. The wait for the
    // answer stops at a key as the key wait does: what the door does not use
    // stays on the line for the BBS.
    if (keys_.size() > keysBefore || reportEnded_) return used;
  }
  return count;
}

bool CallerChannel::DataReady() {
  if (!keys_.empty()) return true;
  ReadPass();
  return !keys_.empty();
}

bool CallerChannel::ReadPass() {
  long long now = NowMs();
  std::uint8_t key = 0;
  if (utf8_ && utf8Reader_.Expire(now, key)) AddKey(key);
  // A report that did not come whole in time was typed: its bytes are keys.
  passed_.clear();
  if (asking_ && reportFilter_.Expire(now, passed_))
    for (char c : passed_) DecodeData(static_cast<std::uint8_t>(c), now);
  reportEnded_ = false;
  // One pass of bytes at most: a caller who streams telnet commands must not
  // keep the key wait in here. The wait for the answer reads on past keys
  // where the line cannot be looked into.
  bool more = answerWait_ || keys_.empty();
  bool waited = false;
  long peeked = more && !answerBlocked_ ? line_.PeekBytes(block_, kBlockBytes) : 0;
  if (peeked > 0 && answerWait_ && !keys_.empty()) {
    waited = true;
    TakeUpToAnswer(static_cast<std::size_t>(peeked), now);
  } else if (peeked > 0) {
    waited = true;
    std::size_t used = TakeBlock(block_, static_cast<std::size_t>(peeked), now, keys_.size());
    if (used > 0) line_.ReadBytes(block_, used);
  } else if (peeked < 0) {
    // A pipe or a terminal cannot be looked into: a byte read is gone, so
    // none is read past the key (or past the answer).
    std::uint8_t byte = 0;
    for (std::size_t n = 0; n < kByteReadsPerPass && (answerWait_ || keys_.empty()) &&
                            !reportEnded_ && line_.ReadByte(byte);
         ++n) {
      waited = true;
      TakeByte(byte, now);
    }
  }
  // Enter from a telnet client is CR NUL or CR LF; when both came together
  // the pair is taken as a whole, so no half of it is left for the BBS.
  std::uint8_t next = 0;
  if (telnet_ && telnetReader_.AfterCr() && line_.PeekByte(next) && (next == kNul || next == kLf) &&
      line_.ReadByte(next))
    TakeByte(next, now);
  return waited;
}

void CallerChannel::TakeUpToAnswer(std::size_t count, long long now) {
  const TelnetReader telnet = telnetReader_;
  const Utf8KeyReader utf8 = utf8Reader_;
  const CursorReportFilter reports = reportFilter_;
  const std::size_t held = keys_.size();
  std::size_t used = TakeBlock(block_, count, now, held);
  if (keys_.size() == held) {
    if (used > 0) line_.ReadBytes(block_, used);
    return;
  }
  // A key before the answer: the caller typed on. Taking the answer would
  // take these keys off the line too, and the door ends on the key it holds,
  // so they would be lost to the BBS. Everything stays as it was.
  telnetReader_ = telnet;
  utf8Reader_ = utf8;
  reportFilter_ = reports;
  keys_.resize(held);
  reportEnded_ = false;
  answerBlocked_ = true;
}

bool CallerChannel::AnswerWait(bool on) {
  if (!asking_) return false;
  answerWait_ = on;
  answerBlocked_ = false;
  return true;
}

bool CallerChannel::ReadAnswerPass() {
  return answerWait_ && ReadPass();
}

bool CallerChannel::TakeCursorReport(int& row, int& column) {
  CursorReport report;
  if (!reportFilter_.TakeReport(report)) return false;
  row = report.row;
  column = report.column;
  return true;
}

void CallerChannel::GiveBackTelnetModes() {
  if (!telnet_) return;
  TelnetReader ahead = telnetReader_;
  long peeked = line_.PeekBytes(block_, kBlockBytes);
  long long now = NowMs();
  std::uint8_t data = 0;
  for (long i = 0; i < peeked; ++i) ahead.Feed(block_[i], now, data);
  // Commands: they go as they are, never escaped as data.
  line_.Write(TelnetModesGivenBack(ahead));
}

int CallerChannel::DueInMs() const {
  if (!keys_.empty() && !answerWait_) return 0;
  int due = line_.DueInMs();
  constexpr int kCharacterDue = static_cast<int>(kUtf8CharacterLimitMs) + 10;
  if (utf8_ && utf8Reader_.Pending() && (due < 0 || kCharacterDue < due)) due = kCharacterDue;
  constexpr int kReportDue = static_cast<int>(kCursorReportLimitMs) + 10;
  if (asking_ && reportFilter_.Pending() && (due < 0 || kReportDue < due)) due = kReportDue;
  return due;
}

bool CallerChannel::ReadByte(std::uint8_t& byte) {
  if (!DataReady()) return false;
  byte = static_cast<std::uint8_t>(keys_[0]);
  keys_.erase(0, 1);
  return true;
}

CallerLine* TranslatedLine(CallerLine* line, bool telnet, bool utf8, Clock* clock,
                           bool askTerminal) {
  static std::unique_ptr<CallerChannel> channel;
  channel.reset();
  if (!line || !clock || (!telnet && !utf8 && !askTerminal)) return line;
  channel = std::make_unique<CallerChannel>(*line, telnet, utf8, *clock);
  channel->SetAskingTerminal(askTerminal);
  return channel.get();
}
