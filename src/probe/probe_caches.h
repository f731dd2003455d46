// Per-file caches of the ffprobe commands, kept for the life of the process.
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace vm::probe {

class MediaProbeCache {
 public:
  MediaProbeCache() = default;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> entries_;
};

class AudioNameCache {
 public:
  AudioNameCache() = default;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> entries_;
};

}  // namespace vm::probe
