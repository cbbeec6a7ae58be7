// The cursor position report filter: which bytes go on as keys and which
// report it keeps, fed whole and byte by byte.
#include "platform/line/cursor_report.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct ReportCase {
  const char* name;
  std::string_view bytes;
  std::string_view keys;  // what goes on, in order
  int row, column;        // the report kept; 0, 0: none
};

constexpr ReportCase kReportCases[] = {
    {"a report alone", "\x1b[24;3R", "", 24, 3},
    {"keys before and after", "ab\x1b[5;80Rcd", "abcd", 5, 80},
    {"Enter after the report", "\x1b[1;2R\r", "\r", 1, 2},
    {"four digits each", "\x1b[9999;1000R", "", 9999, 1000},
    {"leading zeros", "\x1b[01;002R", "", 1, 2},
    {"two reports: the last is kept", "\x1b[1;2Rx\x1b[3;4R", "x", 3, 4},
    {"an arrow key is keys", "\x1b[A", "\x1b[A", 0, 0},
    {"a cursor key with a modifier", "\x1b[1;5C", "\x1b[1;5C", 0, 0},
    {"no column", "\x1b[1;R", "\x1b[1;R", 0, 0},
    {"no row", "\x1b[;5R", "\x1b[;5R", 0, 0},
    {"neither number", "\x1b[;R", "\x1b[;R", 0, 0},
    {"five digits", "\x1b[99999;1R", "\x1b[99999;1R", 0, 0},
    {"row 0", "\x1b[0;1R", "\x1b[0;1R", 0, 0},
    {"column 0", "\x1b[1;00R", "\x1b[1;00R", 0, 0},
    {"three numbers", "\x1b[1;2;3R", "\x1b[1;2;3R", 0, 0},
    {"Esc Esc and a report", "\x1b\x1b[2;2R", "\x1b", 2, 2},
    {"a broken report, then a whole one", "\x1b[2\x1b[3;4Rz", "\x1b[2z", 3, 4},
    {"a UTF-8 character breaks it", "\x1b[\xc3\xa9", "\x1b[\xc3\xa9", 0, 0},
};

}  // namespace

TEST(CursorReportFilter, ReportShapes) {
  for (const ReportCase& c : kReportCases)
    for (std::size_t step : {c.bytes.size(), std::size_t{1}}) {  // whole, then byte by byte
      SCOPED_TRACE(testing::Message() << c.name << ", step " << step);
      CursorReportFilter filter;
      std::string keys;
      for (std::size_t i = 0; i < c.bytes.size(); i += step)
        for (char byte : c.bytes.substr(i, step))
          filter.Feed(static_cast<std::uint8_t>(byte), 0, keys);
      filter.Expire(kCursorReportLimitMs + 1, keys);  // what is still held goes on
      EXPECT_EQ(c.keys, keys);
      CursorReport report;
      bool seen = filter.TakeReport(report);
      EXPECT_EQ(c.row != 0, seen);
      if (seen) {
        EXPECT_EQ(c.row, report.row);
        EXPECT_EQ(c.column, report.column);
      }
      EXPECT_FALSE(filter.TakeReport(report));  // taken once
    }
}

TEST(CursorReportFilter, HeldBytesGoOnOnlyAfterTheBound) {
  CursorReportFilter filter;
  std::string keys;
  filter.Feed(27, 1000, keys);
  filter.Feed('[', 1100, keys);
  EXPECT_TRUE(filter.Pending());
  EXPECT_FALSE(filter.Expire(1000 + kCursorReportLimitMs, keys));
  EXPECT_EQ("", keys);
  // The rest of a report that comes within the bound is still one.
  filter.Feed('7', 1000 + kCursorReportLimitMs, keys);
  EXPECT_TRUE(filter.Expire(1001 + kCursorReportLimitMs, keys));
  EXPECT_EQ("\x1b[7", keys);
  EXPECT_FALSE(filter.Pending());
  filter.Feed(';', 2000, keys);  // the rest, late: keys
  filter.Feed('1', 2000, keys);
  filter.Feed('R', 2000, keys);
  EXPECT_EQ("\x1b[7;1R", keys);
  CursorReport report;
  EXPECT_FALSE(filter.TakeReport(report));
}
