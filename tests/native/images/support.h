/*
 * A TempDir owns a uniquely named folder for one scope, and write_file fills it, creating parent
 * folders as needed, so tests can name nested files directly.
 */
#pragma once
// Temporary trees and small files for the image tests; everything is made by the tests.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vamoli::images::testing {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vamoli-images-XXXXXX").string();
    // mkdtemp writes the unique name over the six X's, so it needs a writable buffer.
    m_path = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(m_path); }
  // With two owners, the first destructor would delete the tree under the other.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return m_path; }
  // Gives a string, not a path, so nested names go into one argument: tmp / "cache/preview".
  std::string operator/(std::string_view rel) const { return (m_path / rel).string(); }

 private:
  fs::path m_path;
};

inline void write_file(const fs::path& path, std::string_view bytes = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace vamoli::images::testing
