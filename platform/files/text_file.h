// Text files read line by line, as the door reads its configuration and drop
// files. Results are DOS error numbers: 0 ok, 2 file not found, 3 path not
// found, 4 too many open files, 5 access denied, 100 read error, 103 file not
// open.
#pragma once

#include <cstdio>

#include "text/pstring.h"

class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  // Opens a DOS name (resolved with ResolveDosPath) for reading.
  int Open(const PString& dosName);
  // Reads the next line into `line`. A line ends at CR LF, LF or CR; Ctrl-Z
  // ends the file; a line over 255 bytes is cut and the rest skipped; past
  // the end, lines are empty and the result is 0.
  int ReadLine(PString& line);
  int Close();

 private:
  int Next();  // next byte, or -1 at the end of the file

  std::FILE* file_ = nullptr;
  bool atEnd_ = false;
  int error_ = 0;
};
