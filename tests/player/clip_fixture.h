// Short media clips made by ffmpeg at test time, in a temporary folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vm::player::testing {

class ClipFolder {
 public:
  ClipFolder() {
    char pattern[] = "/tmp/vm-player-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made != nullptr) folder_ = made;
  }
  ~ClipFolder() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  ClipFolder(const ClipFolder&) = delete;
  ClipFolder& operator=(const ClipFolder&) = delete;

  // A clip of `seconds` from ffmpeg's lavfi `video` source (e.g.
  // "testsrc=size=320x240:rate=25" or "color=c=red:size=320x240:rate=25")
  // with a sine tone; empty when ffmpeg failed.
  std::string make(const std::string& name, const std::string& video, double seconds = 2.0) {
    const std::string path = (folder_ / name).string();
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i '" + video +
                                "' -f lavfi -i sine=frequency=440 -t " + std::to_string(seconds) +
                                " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest '" + path +
                                "' </dev/null";
    if (std::system(command.c_str()) != 0) return {};
    return path;
  }

  const std::filesystem::path& path() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

}  // namespace vm::player::testing
