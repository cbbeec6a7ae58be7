#include "platform/line/telnet.h"

namespace {

// RFC 854 command bytes.
constexpr std::uint8_t kSe = 240;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kDo = 253;
constexpr std::uint8_t kDont = 254;
constexpr std::uint8_t kIac = 255;
constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kNul = 0;

}  // namespace

void TelnetReader::Expire(long long nowMs) {
  if (afterCr_ && nowMs - since_ > kTelnetCrPairLimitMs) afterCr_ = false;
}

bool TelnetReader::Feed(std::uint8_t byte, long long nowMs, std::uint8_t& data) {
  if (afterCr_) Expire(nowMs);
  switch (state_) {
    case State::kData:
      if (byte == kIac) {
        state_ = State::kIac;
        return false;
      }
      if (afterCr_) {
        afterCr_ = false;
        // NVT: CR NUL is a carriage return, CR LF a new line; both are the
        // one Enter that the CR already gave.
        if (byte == kNul || byte == kLf) return false;
      }
      if (byte == kCr) {
        afterCr_ = true;
        since_ = nowMs;
      }
      data = byte;
      return true;
    case State::kIac:
      if (byte == kIac) {
        state_ = State::kData;
        afterCr_ = false;
        data = kIac;
        return true;
      }
      if (byte >= kWill && byte <= kDont) {
        state_ = State::kOption;  // WILL, WONT, DO, DONT: one option byte follows
        command_ = byte;
      } else if (byte == kSb) {
        state_ = State::kSub;
        subBytes_ = 0;
      } else {
        state_ = State::kData;  // NOP, GA, AYT, ... and unknown commands
      }
      return false;
    case State::kOption:
      state_ = State::kData;
      // DO and DONT answer for the door's side of an option.
      if (command_ == kDo || command_ == kDont) {
        Answer answer = command_ == kDo ? Answer::kAgreed : Answer::kRefused;
        if (byte == kTelnetEcho) echo_ = answer;
        if (byte == kTelnetSga) sga_ = answer;
      }
      return false;
    case State::kSub:
      if (byte == kIac) {
        state_ = State::kSubIac;
      } else if (subBytes_ > kTelnetSubnegotiationLimit) {
        // The option byte and a whole payload have come, and no IAC SE: no
        // client sends that much, so this was no subnegotiation (a stray
        // IAC SB, or one cut off). Give it up rather than swallow every key
        // that follows; this byte is data again.
        state_ = State::kData;
        return Feed(byte, nowMs, data);
      } else {
        ++subBytes_;
      }
      return false;
    case State::kSubIac:
      if (byte == kSe) {
        state_ = State::kData;
      } else if (byte == kIac && subBytes_ > kTelnetSubnegotiationLimit) {
        state_ = State::kData;  // given up as above: IAC IAC is data
        afterCr_ = false;
        data = kIac;
        return true;
      } else if (byte == kIac) {
        ++subBytes_;
        state_ = State::kSub;  // a 0xFF of the subnegotiation's data
      } else {
        // IAC and any other command inside a subnegotiation: the client has
        // ended it without SE; the byte is a command of its own.
        state_ = State::kIac;
        return Feed(byte, nowMs, data);
      }
      return false;
  }
  return false;
}

TelnetReader::Answer TelnetReader::AnswerFor(std::uint8_t option) const {
  if (option == kTelnetEcho) return echo_;
  if (option == kTelnetSga) return sga_;
  return Answer::kNone;
}

std::string TelnetModesGivenBack(const TelnetReader& reader) {
  std::string bytes;
  for (std::uint8_t option : {kTelnetEcho, kTelnetSga})
    if (reader.AnswerFor(option) == TelnetReader::Answer::kAgreed) {
      bytes += static_cast<char>(kIac);
      bytes += static_cast<char>(kWont);
      bytes += static_cast<char>(option);
    }
  return bytes;
}

void AppendTelnetEscaped(std::string_view bytes, std::string& out) {
  // Runs without IAC go over whole; each IAC goes with its double.
  while (!bytes.empty()) {
    std::size_t iac = bytes.find(static_cast<char>(kIac));
    if (iac == std::string_view::npos) {
      out.append(bytes);
      return;
    }
    out.append(bytes.substr(0, iac + 1));
    out += static_cast<char>(kIac);
    bytes.remove_prefix(iac + 1);
  }
}
