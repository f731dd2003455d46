// Per-file caches of the ffprobe commands, kept for the life of the process.
// An entry answers while the file's length and last-write millisecond are the
// ones read before the probe that produced it. Keys are paths compared as
// paths: repeated and trailing "/" and "." components do not count.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "probe/probe_result.h"

namespace vm::probe {

struct FileStamp {
  std::uint64_t len = 0;
  std::optional<std::uint64_t> modified;  // ms since 1970; absent before 1970

  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file `path` names (links followed), or none when its
// metadata cannot be read. Folders get one too.
std::optional<FileStamp> file_stamp(const std::string& path);

// A path as the caches compare it: "/a//b/./c/" and "/a/b/c" are one key,
// "./a" (a leading "." of a relative path) and "a" are two, letter case counts.
std::string path_key(std::string_view path);

struct MediaProbeEntry {
  FileStamp stamp;
  ProbeResult result;
};

struct AudioNameEntry {
  FileStamp stamp;
  std::vector<AudioTrack> tracks;
};

// A mutex over a map from path key to entry; the lock is held for one look-up
// or one insert, never across a probe. No eviction, no size limit.
template <class Entry, class Value>
class StampedCache {
 public:
  // The value stored for the path when its stamp still matches.
  std::optional<Value> lookup(std::string_view path, const FileStamp& stamp) {
    const std::string key = path_key(path);
    std::lock_guard lock(mutex_);
    if (entries_.empty()) return std::nullopt;
    auto it = entries_.find(key);
    if (it == entries_.end() || !(it->second.stamp == stamp)) return std::nullopt;
    return value_of(it->second);
  }

  // Stores (or replaces) the entry for the path.
  void insert(std::string_view path, const FileStamp& stamp, const Value& value) {
    std::string key = path_key(path);
    Entry entry{stamp, value};
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(std::move(key), std::move(entry));
  }

  std::size_t size() {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  static const Value& value_of(const MediaProbeEntry& e) { return e.result; }
  static const Value& value_of(const AudioNameEntry& e) { return e.tracks; }

  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

class MediaProbeCache : public StampedCache<MediaProbeEntry, ProbeResult> {
 public:
  MediaProbeCache() = default;
};

class AudioNameCache : public StampedCache<AudioNameEntry, std::vector<AudioTrack>> {
 public:
  AudioNameCache() = default;
};

}  // namespace vm::probe
