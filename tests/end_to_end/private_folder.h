// A folder of a test's own for what the program writes, and what to look for
// in the files it wrote there.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace end_to_end {

namespace fs = std::filesystem;

// A folder of the test's own; whatever a case makes in it goes with it.
class PrivateFolder {
 public:
  PrivateFolder() {
    std::string name = (fs::temp_directory_path() / "kaldren-safe-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = name;
  }
  ~PrivateFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

  // The temporary files that a write left behind.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(path_))
      if (entry.path().filename().string().starts_with(".kaldren-snapshot-"))
        found.push_back(entry.path().filename().string());
    return found;
  }

 private:
  std::string path_;
};

// A whole PNG of the screen: signature, a 320×200 header and the end chunk.
inline bool is_screen_png(const std::string& bytes) {
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<unsigned char>(bytes[at + 3]);
  };
  return bytes.size() > 40 && bytes.starts_with("\x89PNG\r\n\x1a\n") && u32(16) == 320 &&
         u32(20) == 200 && bytes.ends_with(std::string("IEND\xae\x42\x60\x82", 8));
}

inline long line_count(const std::string& s) {
  return std::count(s.begin(), s.end(), '\n');
}

inline struct stat status_of(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

inline bool made(int result, const char* what, std::string& why) {
  if (result == 0) return true;
  why = std::string(what) + ": " + std::strerror(errno);
  return false;
}

inline bool make_old_file(const std::string& path, mode_t mode, std::string& why) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return made(-1, "fopen", why);
  std::fputs("old", f);
  std::fclose(f);
  return made(chmod(path.c_str(), mode), "chmod", why);
}

}  // namespace end_to_end
