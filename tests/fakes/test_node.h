// The node directory the end-to-end tests start the door in: the node of
// bbs_launch_test.cc, from which the reviewed caller stream
// tests/fixtures/screens/ansi_caller.bin was taken. A DOOR.SYS caller, John
// Smith, with ANSI; the port line is a placeholder, as Linux BBS packages
// write it: the handle says where the caller is.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fakes/temp_dir.h"

// addrex.cfg naming DOOR.SYS as the drop file.
inline constexpr char kTestNodeConfig[] =
    "Test BBS\r\nSam Sysop\r\nDOOR.SYS\r\n0\r\n\r\ntest-bbs.org\r\n";

// The 20 lines of the node's DOOR.SYS with `minutes` minutes left (line 19).
inline std::vector<std::string> TestDoorSysLines(const std::string& minutes = "60") {
  return {"COM1:", "38400", "8",          "1",           "38400",    "Y",        "Y",
          "Y",     "Y",     "John Smith", "Springfield", "555-0100", "555-0100", "",
          "30",    "1",     "12/16/26",   "3600",        minutes,    "GR"};
}

// addrex.cfg of the node naming `type` ("DOOR32.SYS") as the drop file.
inline std::string TestNodeConfig(const std::string& type) {
  return "Test BBS\r\nSam Sysop\r\n" + type + "\r\n0\r\n\r\ntest-bbs.org\r\n";
}

// The node's caller in a DOOR32.SYS of comm type `commType` and handle
// `handle`, as a BBS that hands over the caller's socket writes it.
inline std::vector<std::string> TestDoor32SysLines(const std::string& commType,
                                                   const std::string& handle,
                                                   const std::string& minutes = "60") {
  return {commType, handle, "38400", "Test BBS", "1", "John Smith",
          "johnny", "30",   minutes, "1",        "1"};
}

// `lines`, each ended by `end`.
inline std::string JoinedLines(const std::vector<std::string>& lines,
                               const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// Writes addrex.cfg and DOOR.SYS into `node`.
inline void WriteTestNode(const TempDir& node, const std::string& minutes = "60") {
  node.Write("addrex.cfg", kTestNodeConfig);
  node.Write("DOOR.SYS", JoinedLines(TestDoorSysLines(minutes)));
}

// Writes addrex.cfg into `node`, and DOOR.SYS beside it when `withDropFile`.
inline void WriteTestConfig(const TempDir& node, bool withDropFile) {
  if (withDropFile)
    WriteTestNode(node);
  else
    node.Write("addrex.cfg", kTestNodeConfig);
}

// IAC WILL ECHO, IAC WILL SGA: the first bytes on a line with telnet on.
inline const std::string kCharacterModeRequests = "\xff\xfb\x01\xff\xfb\x03";

// What /UA writes to ask the caller's terminal: CR, a two-byte UTF-8
// character, a cursor-position request, and the clean-up of that row.
inline const std::string kProbeRequest = "\r\xC3\xB1\x1b[6n\r\x1b[K";

// The reviewed caller stream of this node: everything the caller receives
// in a call that ends with Enter, on a socket with telnet on.
inline std::string ReviewedStream() {
  std::ifstream in(std::string(ADDREX_SOURCE_DIR) + "/tests/fixtures/screens/ansi_caller.bin",
                   std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The same on a line without telnet: the stream without its first requests.
inline std::string ReviewedStreamWithoutTelnet() {
  std::string stream = ReviewedStream();
  if (stream.rfind(kCharacterModeRequests, 0) == 0) stream.erase(0, kCharacterModeRequests.size());
  return stream;
}
