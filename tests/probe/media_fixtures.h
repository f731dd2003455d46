// Media files made by ffmpeg once per test binary, in a temporary folder, and
// small helpers for temporary folders and files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vm::probe::testing {

// A fresh folder under the system's temporary folder, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
void write_text(const std::string& path, const std::string& text);
std::vector<std::uint8_t> read_file(const std::string& path);

// The path of the generated fixture `name` (for example "clip.mp4"); the
// whole set is made on first use.
std::string fixture(const std::string& name);

// Names of every fixture.
const std::vector<std::string>& fixture_names();

}  // namespace vm::probe::testing
