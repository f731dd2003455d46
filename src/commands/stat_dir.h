// stat_dir: size, times and read-only flag of every regular file directly
// inside one folder, in one pass over the folder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace vm {

struct FileEntry {
  std::string name;                       // the entry's own name, no folder part
  std::uint64_t size = 0;                 // bytes
  std::optional<std::uint64_t> modified;  // ms since the epoch; none before 1970
  std::optional<std::uint64_t> created;   // birth time when the file system keeps one
  bool readonly = false;                  // no write permission bit is set for anyone
};

// The regular files of the folder in the order the system lists them.
// Folders, symbolic links (to anything), FIFOs, sockets and devices are left
// out. "readonly" comes from the mode bits alone (none of the three write
// bits set), so it means the same for every user and costs no extra call.
//
// A folder that cannot be opened (missing, not a folder, no access) fails with
// the system error text; so does a path holding a NUL byte (EINVAL). An error
// in the middle of the walk or on one entry is not reported: the entries read
// so far are the answer.
Result<std::vector<FileEntry>> list_dir_files(const std::string& path);

// Appends {"name":…,"size":…,"modified":…,"created":…,"readonly":…}
// (compact JSON; absent times as null; the name as name_text gives it).
void serialize_file_entry(const FileEntry& entry, std::string& out);

// The JSON array of the entries.
std::string serialize_file_entries(const std::vector<FileEntry>& entries);

// For tests: runs before each entry's metadata is read, with the entry's
// place in the listing, on the thread that reads it. It may throw, standing
// for a failure on that thread (out of memory).
void set_entry_read_hook(std::function<void(std::size_t index)> hook);

}  // namespace vm
