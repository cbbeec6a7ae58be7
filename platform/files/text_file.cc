#include "platform/files/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files/dos_path.h"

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
  if (file_) std::fclose(file_);
}

int TextFile::Open(const PString& dosName) {
  if (file_) Close();
  std::string path = ResolveDosPath(dosName.view());
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return DosErrorOf(errno, path);
  struct stat st;
  // DOS cannot open a directory as a file; neither does the door.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return 5;
  }
  // Back to blocking reads once open (a FIFO must not block the open).
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file_ = fdopen(fd, "rb");
  if (!file_) {
    ::close(fd);
    return 4;
  }
  atEnd_ = false;
  error_ = 0;
  return 0;
}

int TextFile::Next() {
  if (atEnd_) return -1;
  int c = std::getc(file_);
  if (c == EOF) {
    if (std::ferror(file_)) error_ = 100;
    atEnd_ = true;
    return -1;
  }
  if (c == 26) {  // Ctrl-Z ends a DOS text file
    atEnd_ = true;
    return -1;
  }
  return c;
}

int TextFile::ReadLine(PString& line) {
  line = PString();
  if (!file_) return 103;
  for (;;) {
    int c = Next();
    if (c < 0) break;
    if (c == '\n') break;
    if (c == '\r') {
      int after = Next();
      if (after >= 0 && after != '\n') std::ungetc(after, file_);
      break;
    }
    line += static_cast<char>(c);  // bytes past 255 are dropped by PString
  }
  return error_;
}

int TextFile::Close() {
  if (!file_) return 103;
  int result = std::fclose(file_) == 0 ? 0 : 100;
  file_ = nullptr;
  return result;
}
