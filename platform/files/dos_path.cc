#include "platform/files/dos_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` ignoring ASCII case, or empty.
std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* entry = readdir(d)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

std::string ResolveDosPath(std::string_view dosName) {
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
  if (!dir.empty() && dir.back() != '/') dir += '/';
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  int count = 0;
  while (dirent* entry = readdir(d)) {
    std::string_view name = entry->d_name;
    // A name with a backslash in it cannot be written in a DOS path.
    if (name.size() < prefix.size() + suffix.size() || name.find('\\') != name.npos ||
        strncasecmp(name.data(), prefix.data(), prefix.size()) != 0 ||
        strncasecmp(name.data() + name.size() - suffix.size(), suffix.data(), suffix.size()) != 0)
      continue;
    struct stat st;
    if (stat((dir + entry->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    found = entry->d_name;
    ++count;
  }
  closedir(d);
  return count == 1 ? found : std::string();
}
