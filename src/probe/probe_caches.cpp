/*
 * Gives the stamped caches their two inputs: a file's length and last-write time from stat, and a
 * normalised path key.
 */
#include "probe/probe_caches.h"

#include <sys/stat.h>

#include "core/path_ops.h"
#include "core/system_time.h"

namespace vm::probe {

std::optional<FileStamp> file_stamp(const std::string& path) {
  // A path with a NUL would be cut short in its C string, so stat would see another path; it and
  // the empty path get no stamp.
  if (path.empty() || has_nul(path)) return std::nullopt;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(info.st_size), file_time_millis(info.st_mtim)};
}

std::string path_key(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '/';
  std::string key = absolute ? "/" : "";
  bool first = true;
  std::size_t at = 0;
  // Traced for "/a//b/./c/": the empty parts and the non-leading "." are dropped, giving "/a",
  // then "/a/b", then "/a/b/c".
  while (at <= path.size()) {
    std::size_t next = path.find('/', at);
    if (next == std::string_view::npos) next = path.size();
    const std::string_view part = path.substr(at, next - at);
    // A "." counts only as the first component of a relative path.
    if (!part.empty() && (part != "." || (first && !absolute))) {
      // No separator goes straight after the root "/" or before the first kept part.
      if (!first && key.size() > (absolute ? 1u : 0u)) key += '/';
      key += part;
      first = false;
    } else if (!part.empty()) {
      first = false;
    }
    at = next + 1;
  }
  return key;
}

}  // namespace vm::probe
