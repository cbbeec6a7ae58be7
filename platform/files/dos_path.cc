#include "platform/files/dos_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

dirent* (*gReadDir)(DIR*) = readdir;
std::string gUnreadable;

// Notes that `dir` could not be listed, with the reason; control bytes in the
// name are dropped, as the note ends up in log lines.
void NoteUnreadable(const std::string& dir, int err) {
  std::string name;
  for (char c : dir.empty() ? std::string(".") : dir)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) name += c;
  gUnreadable = "the directory " + name + " could not be read: " + std::strerror(err);
}

// Calls `each` with the name of every entry of `dir` (empty: the working
// directory) until it returns true. A directory that cannot be opened for a
// reason other than its absence, or whose listing fails part way (EOVERFLOW
// where an inode number or a directory offset does not fit the program's
// types, EIO), is noted and makes the result false: its entries are unknown,
// which is not the same as none of them matching.
template <typename Each>
bool ListDirectory(const std::string& dir, Each each) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) {
    int err = errno;
    if (err == ENOENT || err == ENOTDIR) return true;
    NoteUnreadable(dir, err);
    return false;
  }
  bool read = true;
  for (;;) {
    errno = 0;
    dirent* entry = gReadDir(d);
    if (!entry) {
      if (errno != 0) {
        NoteUnreadable(dir, errno);
        read = false;
      }
      break;
    }
    if (each(entry->d_name)) break;
  }
  closedir(d);
  return read;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` ignoring ASCII case, or empty
// (also when the directory could not be read).
std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
  std::string found;
  ListDirectory(dir, [&](const char* entry) {
    if (strcasecmp(entry, name.c_str()) != 0) return false;
    found = entry;
    return true;
  });
  return found;
}

}  // namespace

std::string ResolveDosPath(std::string_view dosName) {
  gUnreadable.clear();
  std::string name(dosName);
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    name.erase(0, 2);

  std::string resolved = (!name.empty() && name[0] == '/') ? "/" : "";
  std::size_t pos = 0;
  bool resolving = true;  // once a component is missing, the rest is kept as written
  while (pos <= name.size()) {
    std::size_t end = name.find('/', pos);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty()) continue;
    std::string candidate = resolved + part;
    if (resolving && !Exists(candidate)) {
      std::string match = FindIgnoringCase(resolved, part);
      if (!match.empty())
        candidate = resolved + match;
      else
        resolving = false;
    }
    resolved = candidate;
    if (end < name.size()) resolved += '/';
  }
  return resolved;
}

std::string LoneFileMatching(std::string_view dosDir, std::string_view prefix,
                             std::string_view suffix) {
  std::string dir = ResolveDosPath(dosDir);
  if (!gUnreadable.empty()) return {};
  if (!dir.empty() && dir.back() != '/') dir += '/';
  std::string found;
  int count = 0;
  bool read = ListDirectory(dir, [&](const char* entry) {
    std::string_view name = entry;
    // A name with a backslash in it cannot be written in a DOS path.
    if (name.size() < prefix.size() + suffix.size() || name.find('\\') != name.npos ||
        strncasecmp(name.data(), prefix.data(), prefix.size()) != 0 ||
        strncasecmp(name.data() + name.size() - suffix.size(), suffix.data(), suffix.size()) != 0)
      return false;
    struct stat st;
    if (stat((dir + entry).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    found = entry;
    ++count;
    return false;
  });
  // A listing that failed part way may have missed a second match.
  return read && count == 1 ? found : std::string();
}

const std::string& UnreadableDirectory() {
  return gUnreadable;
}

void SetReadDirForTest(dirent* (*readDir)(DIR*)) {
  gReadDir = readDir ? readDir : readdir;
}

std::string WorkingDirectory() {
  char here[4096];
  return getcwd(here, sizeof here) ? std::string(here) : std::string(".");
}

std::string FullPath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  std::string here = WorkingDirectory();
  return here == "." ? path : here + "/" + path;
}
