#include "platform/line/cursor_report.h"

namespace {

constexpr std::uint8_t kEsc = 27;
constexpr int kMostDigits = 4;

bool IsDigit(std::uint8_t byte) {
  return byte >= '0' && byte <= '9';
}

}  // namespace

bool CursorReportFilter::Continues(std::uint8_t byte) const {
  if (held_.size() == 1) return byte == '[';
  if (!afterSemicolon_) {
    if (IsDigit(byte)) return rowDigits_ < kMostDigits;
    return byte == ';' && rowDigits_ > 0;
  }
  if (IsDigit(byte)) return columnDigits_ < kMostDigits;
  return byte == 'R' && columnDigits_ > 0;
}

bool CursorReportFilter::Feed(std::uint8_t byte, long long nowMs, std::string& keys) {
  if (held_.empty()) {
    if (byte != kEsc) {
      keys += static_cast<char>(byte);
      return false;
    }
    held_ = static_cast<char>(byte);
    heldStale_ = false;
    rowDigits_ = columnDigits_ = 0;
    afterSemicolon_ = false;
    since_ = nowMs;
    return false;
  }
  if (!Continues(byte)) {
    // Not a report after all: what was held is keys, and the byte starts
    // afresh (it may be the ESC of the next report).
    keys += held_;
    held_.clear();
    return Feed(byte, nowMs, keys);
  }
  if (byte == 'R') {
    // ESC [ row ; column R: both parts are 1-4 digits, so they fit an int.
    std::size_t semicolon = held_.find(';');
    int row = std::stoi(held_.substr(2, semicolon - 2));
    int column = std::stoi(held_.substr(semicolon + 1));
    if (row == 0 || column == 0) {
      // Terminals count from 1: a 0 is no report of theirs.
      keys += held_ + 'R';
      held_.clear();
      return false;
    }
    held_.clear();
    if (heldStale_) return true;  // an old report: out of the keys, and no answer
    report_ = {row, column};
    reportSeen_ = true;
    return true;
  }
  held_ += static_cast<char>(byte);
  if (byte == ';') {
    afterSemicolon_ = true;
  } else if (IsDigit(byte)) {
    ++(afterSemicolon_ ? columnDigits_ : rowDigits_);
  }
  return false;
}

bool CursorReportFilter::Expire(long long nowMs, std::string& keys) {
  if (held_.empty() || nowMs - since_ <= kCursorReportLimitMs) return false;
  keys += held_;
  held_.clear();
  return true;
}

bool CursorReportFilter::TakeReport(CursorReport& report) {
  if (!reportSeen_) return false;
  report = report_;
  reportSeen_ = false;
  return true;
}

void CursorReportFilter::ForgetReports() {
  reportSeen_ = false;
  heldStale_ = Pending();
}
