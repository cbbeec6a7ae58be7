// The caller's terminal's cursor position report (CPR), ESC [ row ; column R,
// its answer to ESC [6n, taken out of what the caller sends. Pure: the
// caller of this feeds bytes and the time; nothing here touches a line.
#pragma once

#include <cstdint>
#include <string>

// A report whose remaining bytes have not come within this long of its ESC
// is no report: what was held goes on as keys (ms). A lone Esc key waits
// this long.
constexpr long long kCursorReportLimitMs = 500;

// Row and column of a report, 1-based.
struct CursorReport {
  int row = 0;
  int column = 0;
};

// Passes bytes on as keys, except whole reports: ESC '[' row ';' column 'R'
// with 1-4 digits each and both numbers at least 1. A report is dropped and
// kept as the last one seen. Bytes that begin like a report but break the
// form (an arrow key's ESC [ A, ESC [1;R, five digits) go on unchanged and
// in order, as soon as the form breaks.
class CursorReportFilter {
 public:
  // Takes one byte received at `nowMs`; appends what goes on as keys to
  // `keys` (0 bytes while a report may still be under way). True when the
  // byte ends a whole report.
  bool Feed(std::uint8_t byte, long long nowMs, std::string& keys);
  // Passes on what is held (appended to `keys`) once it began more than
  // kCursorReportLimitMs before `nowMs`; true when it did.
  bool Expire(long long nowMs, std::string& keys);
  // True while bytes are held for a report that may still come.
  bool Pending() const { return !held_.empty(); }
  // True, with `report`, when a report has come since the last call.
  bool TakeReport(CursorReport& report);
  // Forgets the report that came since the last TakeReport, and marks one
  // still under way as stale: when it ends it is taken out as a report is,
  // but TakeReport never gives it. Only a report that begins after this can
  // be an answer to a question asked now.
  void ForgetReports();

 private:
  // The part that may still be a report: ESC, '[', row digits, ';', column
  // digits.
  bool Continues(std::uint8_t byte) const;

  std::string held_;
  int rowDigits_ = 0;
  int columnDigits_ = 0;
  bool afterSemicolon_ = false;
  long long since_ = 0;
  bool reportSeen_ = false;
  bool heldStale_ = false;  // the report under way began before ForgetReports
  CursorReport report_;
};
