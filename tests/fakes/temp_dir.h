// A scratch directory for tests that read real files: made with mkdtemp,
// removed with everything in it when the object goes.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/addrex-test-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    if (!savedCwd_.empty()) std::filesystem::current_path(savedCwd_);
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }

  // Empty when the directory could not be made.
  const std::string& path() const { return path_; }
  // The directory as the door's /D option or dropFilePath writes it.
  std::string DosPath() const { return path_ + "\\"; }

  // Writes `content` byte for byte to `name` (made below the directory,
  // folders included) and returns the full path.
  std::string Write(const std::string& name, std::string_view content) const {
    std::filesystem::path file = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return file.string();
  }

  // Makes the directory the current one until the object goes.
  void Enter() {
    if (savedCwd_.empty()) savedCwd_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
  }

 private:
  std::string path_;
  std::string savedCwd_;
};

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string FileContents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
