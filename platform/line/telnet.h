// Telnet on the caller's line (RFC 854/855): the reader that takes the
// caller's telnet commands off the input, and the escaping of output. Pure:
// the caller of these feeds bytes and the time; nothing here touches a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The NUL or LF of a CR pair that comes later than this after the CR is a
// key of its own (ms). A command sequence has no such bound: a telnet client
// never sends a bare IAC, so bytes after one belong to its command however
// long they take.
constexpr long long kTelnetCrPairLimitMs = 1000;

// A subnegotiation whose payload (the bytes after SB and its option byte,
// IAC IAC counted once) runs past this many bytes without IAC SE is given up:
// the bytes after the limit are data again.
constexpr int kTelnetSubnegotiationLimit = 512;

// Turns the bytes that a telnet client sends into the caller's data bytes.
// IAC WILL/WONT/DO/DONT <option>, IAC SB ... IAC SE (IAC IAC inside is part
// of it) and the two-byte commands (IAC NOP, IAC GA, IAC AYT, ...) give
// nothing; IAC IAC gives the data byte 0xFF. CR NUL and CR LF give CR. The
// reader never answers: the BBS owns the connection's telnet state. A copy
// holds the whole state, so a caller can put a reader back as it was.
class TelnetReader {
 public:
  // Takes one byte received at `nowMs` (any count of ms that only grows).
  // True, with `data` set, when the byte completes a data byte.
  bool Feed(std::uint8_t byte, long long nowMs, std::uint8_t& data);
  // Drops the wait for a CR's partner once it is older than
  // kTelnetCrPairLimitMs at `nowMs`.
  void Expire(long long nowMs);
  // True inside a command sequence (more bytes are needed).
  bool InCommand() const { return state_ != State::kData; }
  // True right after a CR was handed out: a NUL or LF next belongs to it.
  bool AfterCr() const { return afterCr_; }
  // The client's last answer about the door's side of `option` (ECHO, SGA):
  // IAC DO (agreed) or IAC DONT (refused), or none.
  enum class Answer : std::uint8_t { kNone, kAgreed, kRefused };
  Answer AnswerFor(std::uint8_t option) const;

 private:
  enum class State { kData, kIac, kOption, kSub, kSubIac };
  State state_ = State::kData;
  std::uint8_t command_ = 0;  // WILL, WONT, DO or DONT while its option byte is due
  Answer echo_ = Answer::kNone;
  Answer sga_ = Answer::kNone;
  bool afterCr_ = false;
  long long since_ = 0;  // when the CR came
  int subBytes_ = 0;     // bytes of the subnegotiation so far, its option byte included
};

// IAC WILL ECHO, IAC WILL SGA: the server echoes and sends no go-aheads,
// which puts a telnet client in character mode (RFC 857, 858).
constexpr std::string_view kTelnetCharacterMode = "\xff\xfb\x01\xff\xfb\x03";

// The telnet options that the door asks the client for (RFC 857, 858).
constexpr std::uint8_t kTelnetEcho = 1;
constexpr std::uint8_t kTelnetSga = 3;

// What gives the client back the modes of kTelnetCharacterMode that it
// agreed to, as the door ends: IAC WONT ECHO when `reader` last saw IAC DO
// ECHO, then IAC WONT SGA when it last saw IAC DO SGA. Empty when the client
// answered nothing (it was in those modes already: a BBS asked before) or
// refused.
std::string TelnetModesGivenBack(const TelnetReader& reader);

// Appends `bytes` to `out` for a telnet caller: every 0xFF doubled (IAC IAC),
// everything else unchanged.
void AppendTelnetEscaped(std::string_view bytes, std::string& out);
