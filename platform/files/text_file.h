// Text files read line by line, as the door reads its configuration and drop
// files. Results are DOS error numbers: 0 ok, 2 file not found, 3 path not
// found, 4 too many open files, 5 access denied, 100 read error, 103 file not
// open.
#pragma once

#include <string>

#include "text/pstring.h"

class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  // Opens a DOS name (resolved with ResolveDosPath) for reading. A directory
  // on its way that could not be listed gives access denied (5).
  int Open(const PString& dosName);
  // The Linux path that the last Open resolved the name to, whether or not
  // the file could be opened.
  const std::string& Path() const { return path_; }
  // Reads the next line into `line`. A line ends at CR LF, LF or CR; Ctrl-Z
  // ends the file; a line over 255 bytes is cut and the rest skipped; past
  // the end, lines are empty and the result is 0. A line that has not ended
  // kMaxSkipped bytes past the cut (/dev/zero, a huge sparse file) is a read
  // error (100), as is a failed read. End signals are acted on at once, also
  // while a FIFO keeps the read waiting.
  int ReadLine(PString& line);
  int Close();

  // Far beyond any real configuration or drop file, and small enough to be
  // read in a moment.
  static constexpr long kMaxSkipped = 1L << 20;

 private:
  int Next();  // next byte, or -1 at the end of the file (or on an error)
  void PutBack(int byte);

  int fd_ = -1;
  std::string path_;
  unsigned char buffer_[4096];
  int length_ = 0;
  int position_ = 0;
  int putBack_ = -1;
  bool atEnd_ = false;
  int error_ = 0;
};
