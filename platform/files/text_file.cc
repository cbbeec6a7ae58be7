#include "platform/files/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files/dos_path.h"
#include "platform/process/program_end.h"

namespace {

int DosErrorOf(int err, const std::string& path) {
  switch (err) {
    case ENOENT: {
      // File not found when the directory exists, path not found otherwise.
      std::size_t slash = path.rfind('/');
      if (slash == std::string::npos) return 2;
      struct stat st;
      std::string dir = slash == 0 ? "/" : path.substr(0, slash);
      return (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? 2 : 3;
    }
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    default:
      return 5;
  }
}

}  // namespace

TextFile::~TextFile() {
  if (fd_ >= 0) ::close(fd_);
}

int TextFile::Open(const PString& dosName) {
  if (fd_ >= 0) Close();
  path_ = ResolveDosPath(dosName.view());
  const std::string& path = path_;
  // Non-blocking: a FIFO must not block the open, and its reads wait in
  // WaitReadableOrEnd, where an end signal ends them. The description is the
  // door's own.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  // A directory on the way that could not be listed leaves the name
  // unresolved: that is no "file not found", as the file may be there.
  if (fd < 0) return UnreadableDirectory().empty() ? DosErrorOf(errno, path) : 5;
  struct stat st;
  // DOS cannot open a directory as a file; neither does the door.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return 5;
  }
  fd_ = fd;
  length_ = position_ = 0;
  putBack_ = -1;
  atEnd_ = false;
  error_ = 0;
  return 0;
}

int TextFile::Next() {
  if (putBack_ >= 0) {
    int c = putBack_;
    putBack_ = -1;
    return c;
  }
  if (atEnd_) return -1;
  while (position_ == length_) {
    ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
    // Between two reads of a long file, and after an interrupted one.
    CheckPendingSignal();
    if (n > 0) {
      length_ = static_cast<int>(n);
      position_ = 0;
    } else if (n == 0) {
      atEnd_ = true;
      return -1;
    } else if (errno == EAGAIN) {
      if (!WaitReadableOrEnd(fd_)) {
        error_ = 100;
        atEnd_ = true;
        return -1;
      }
    } else if (errno != EINTR) {
      error_ = 100;
      atEnd_ = true;
      return -1;
    }
  }
  int c = buffer_[position_++];
  if (c == 26) {  // Ctrl-Z ends a DOS text file
    atEnd_ = true;
    return -1;
  }
  return c;
}

void TextFile::PutBack(int byte) {
  putBack_ = byte;
}

int TextFile::ReadLine(PString& line) {
  line = PString();
  if (fd_ < 0) return 103;
  long skipped = 0;
  for (;;) {
    int c = Next();
    if (c < 0) break;
    if (c == '\n') break;
    if (c == '\r') {
      int after = Next();
      if (after >= 0 && after != '\n') PutBack(after);
      break;
    }
    if (line.size() < PString::kMaxLength) {
      line += static_cast<char>(c);
    } else if (++skipped > kMaxSkipped) {
      error_ = 100;
      atEnd_ = true;
      break;
    }
  }
  return error_;
}

int TextFile::Close() {
  if (fd_ < 0) return 103;
  int result = ::close(fd_) == 0 ? 0 : 100;
  fd_ = -1;
  return result;
}
