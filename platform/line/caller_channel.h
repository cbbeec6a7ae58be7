// The caller's line with the caller's terminal translated: telnet commands
// taken off the input and 0xFF doubled on the output (telnet), code page 437
// sent as UTF-8 and UTF-8 read back as code page 437 keys (utf8). It wraps
// the line that the opener gave and otherwise passes every call through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/devices.h"
#include "platform/line/caller_code_page.h"
#include "platform/line/cursor_report.h"
#include "platform/line/telnet.h"

class CallerChannel : public CallerLine {
 public:
  // `line` and `clock` must outlive the channel.
  CallerChannel(CallerLine& line, bool telnet, bool utf8, Clock& clock)
      : line_(line), telnet_(telnet), utf8_(utf8), clock_(clock) {}

  bool Init(std::uint32_t rate) override { return line_.Init(rate); }
  std::string Problem() const override { return line_.Problem(); }
  void Deinit() override { line_.Deinit(); }
  // Translated, then queued on the line as one piece.
  void Write(std::string_view bytes) override;
  // Takes bytes off the line until they give a key or none is left, and no
  // more than one bounded pass of them (kBlockBytes on a socket,
  // kByteReadsPerPass elsewhere): the key wait's other steps (the carrier,
  // signals, the limits, the sysop's keys) then run before the next pass,
  // whatever the caller sends. A byte after the key stays on the line: on a
  // socket a block is looked at (PeekBytes) and only the bytes that were used
  // are taken; elsewhere bytes are read one at a time. A CR pair's NUL or LF
  // is taken with the CR when it is already there.
  bool DataReady() override;
  bool ReadByte(std::uint8_t& byte) override;
  bool CarrierPresent() override { return line_.CarrierPresent(); }
  void DropCall() override { line_.DropCall(); }
  void Flush() override { line_.Flush(); }
  void Purge() override { line_.Purge(); }
  int PollFd() const override { return line_.PollFd(); }
  // Keys already read are due now. A UTF-8 character still waiting for its
  // bytes gives its '?' once kUtf8CharacterLimitMs have passed since its
  // first byte, which came before this wait: a wait of that long (and one
  // step of the clock) ends after it. A telnet command waits for its bytes
  // without a bound, and a CR whose partner comes late gives nothing more:
  // neither is due. Otherwise what the line has due.
  int DueInMs() const override;
  bool IsSocketLine() const override { return line_.IsSocketLine(); }

  // The most bytes one pass looks at on a line that can look ahead.
  static constexpr std::size_t kBlockBytes = 16384;
  // The most bytes one pass reads, one at a time, on a line that cannot (a
  // system call each, so fewer: a pass stays about a millisecond).
  static constexpr std::size_t kByteReadsPerPass = 512;

  // Asking the caller's terminal (/UA): with `on`, cursor position reports
  // are taken out of the input wherever they come (CursorReportFilter); a
  // lone ESC waits up to kCursorReportLimitMs before it is a key.
  void SetAskingTerminal(bool on) { asking_ = on; }
  // The channel can be asked while it takes reports out (SetAskingTerminal).
  bool AnswerWait(bool on) override;
  bool ReadAnswerPass() override;
  void ForgetCursorReports() override { reportFilter_.ForgetReports(); }
  bool TakeCursorReport(int& row, int& column) override;
  bool AnswerBlocked() const override { return answerBlocked_; }
  void SetUtf8(bool on) override { utf8_ = on; }
  // The client's answers still waiting on a line that can look ahead count
  // too (keys came before them); they are left there.
  void GiveBackTelnetModes() override;

 private:
  // A count of ms from the clock's steady time of day (which a set clock or
  // a change of daylight saving does not move) that never goes back: it
  // keeps growing across midnight.
  long long NowMs();
  void TakeByte(std::uint8_t byte, long long now);
  void TakeData(std::uint8_t data, long long now);
  // Feeds looked-at bytes to the readers until they give a key beyond the
  // `keysBefore` held, or end a cursor position report; returns how many of
  // them were used, and so are to be taken off the line.
  std::size_t TakeBlock(const std::uint8_t* bytes, std::size_t count, long long now,
                        std::size_t keysBefore);
  // The wait for the answer with a key already held, on a line that can look
  // ahead: the looked-at bytes are taken only when they give no further key
  // before the answer (telnet commands, the answer, part of it); otherwise
  // nothing is taken and AnswerBlocked holds.
  void TakeUpToAnswer(std::size_t count, long long now);
  void DecodeData(std::uint8_t data, long long now);
  // A key read; dropped when kHeldKeysMost are already held.
  void AddKey(std::uint8_t key);
  // One bounded pass over the received bytes (DataReady's); true when bytes
  // waited.
  bool ReadPass();

  CallerLine& line_;
  bool telnet_;
  bool utf8_;
  Clock& clock_;
  TelnetReader telnetReader_;
  Utf8KeyReader utf8Reader_;
  bool asking_ = false;
  CursorReportFilter reportFilter_;
  bool reportEnded_ = false;         // the last byte taken ended a report
  bool answerWait_ = false;          // between AnswerWait(true) and AnswerWait(false)
  bool answerBlocked_ = false;       // keys for the BBS wait ahead of any answer
  std::string passed_;               // scratch for TakeData
  std::string keys_;                 // keys read and not yet taken, in order
  std::string out_;                  // scratch for Write
  std::uint8_t block_[kBlockBytes];  // the bytes a pass looks at
  long long lastMs_ = -1;
  long long dayBase_ = 0;
};

// The line the door uses: `line` itself when neither translation is on and
// the terminal is not to be asked, otherwise a channel around it (one at a
// time; a later call replaces it). `askTerminal` turns on SetAskingTerminal.
CallerLine* TranslatedLine(CallerLine* line, bool telnet, bool utf8, Clock* clock,
                           bool askTerminal = false);
