// Helpers for the session tests: screen rows as text, and drop files and
// configurations built from a few lines that matter.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "door/session/door_session.h"
#include "door/session/door_start.h"
#include "platform/process/command_line.h"
#include "platform/terminal/console.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/temp_dir.h"

// A local screen row without its trailing blanks.
inline std::string Row(int row) {
  std::string text(LocalScreen().RowText(row));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Numbered lines (1-based) joined with `eol`; lines not given are empty.
inline std::string NumberedLines(const std::map<int, std::string>& lines, int count,
                                 std::string_view eol = "\r\n") {
  std::string text;
  for (int n = 1; n <= count; ++n) {
    auto found = lines.find(n);
    if (found != lines.end()) text += found->second;
    text += eol;
  }
  return text;
}

// A DOOR.SYS of `count` lines for a caller on COM1 at 38400 with ANSI and 60
// minutes; `changes` replaces lines.
inline std::string DoorSysText(const std::map<int, std::string>& changes = {}, int count = 20,
                               std::string_view eol = "\r\n") {
  std::map<int, std::string> lines = {
      {1, "COM1:"},
      {2, "38400"},
      {3, "8"},
      {4, "1"},
      {5, "38400"},
      {6, "Y"},
      {7, "Y"},
      {8, "Y"},
      {9, "Y"},
      {10, "John Smith"},
      {11, "Springfield"},
      {12, "555-0100"},
      {13, "555-0101"},
      {14, ""},
      {15, "30"},
      {16, "12"},
      {17, "12/16/26"},
      {18, "3600"},
      {19, "60"},
      {20, "GR"},
  };
  for (const auto& [n, text] : changes) lines[n] = text;
  return NumberedLines(lines, count, eol);
}

// A DORINFO<node>.DEF for a caller on COM1 at 38400 with ANSI and 60 minutes.
inline std::string DorinfoText(const std::map<int, std::string>& changes = {},
                               std::string_view eol = "\r\n") {
  std::map<int, std::string> lines = {
      {1, "Example BBS"},      {2, "SAM"}, {3, "SYSOP"}, {4, "COM1"},
      {5, "38400 BAUD,N,8,1"}, {6, "0"},   {7, "JOHN"},  {8, "SMITH"},
      {9, "Springfield"},      {10, "1"},  {11, "30"},   {12, "60"},
  };
  for (const auto& [n, text] : changes) lines[n] = text;
  return NumberedLines(lines, 12, eol);
}

// A DOOR32.SYS for John Smith with ANSI and 60 minutes, of comm type
// `commType` and handle `handle`.
inline std::string Door32SysText(const std::string& commType, const std::string& handle) {
  return NumberedLines(
      {{1, commType}, {2, handle}, {6, "John Smith"}, {9, "60"}, {10, "1"}, {11, "1"}}, 11);
}

// A door configuration: BBS name, sysop, drop-file type, rate.
inline std::string ConfigText(std::string_view type, std::string_view rate = "38400",
                              std::string_view sysop = "John Smith") {
  return std::string("Example BBS\r\n") + std::string(sysop) + "\r\n" + std::string(type) + "\r\n" +
         std::string(rate) + "\r\n";
}

// Starts the door on a node with `type` on line 3 of addrex.cfg, the drop
// file `dropName` and the options `extra`; returns the exit code (-1 when
// DoorStart returned).
inline int StartNode(FreshDoor& fresh, const TempDir& dir, const std::string& type,
                     const std::string& dropName, const std::string& dropText,
                     std::vector<std::string> extra) {
  dir.Write("addrex.cfg", "Test BBS\r\nSam Sysop\r\n" + type + "\r\n0\r\n");
  if (!dropName.empty()) dir.Write(dropName, dropText);
  static std::vector<std::string> args;
  args = {"addrex", "/D" + dir.path()};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  SetCommandLine(static_cast<int>(argv.size()), argv.data());
  (void)fresh;
  DoorInitDefaults();
  door.configFileName = PString(dir.path() + "/addrex.cfg");
  return ExitCodeOf([] { DoorStart(); });
}
