/*
 * Keeps a store's JSON object in memory under one mutex and writes it out under another. load
 * turns a missing, blank, unparseable or non-object file into an empty store, moving a bad file
 * aside first; get and set copy values between the ordered storage and plain JSON; save writes a
 * serialised snapshot atomically.
 */
#include "plugins/store/store_file.h"

#include <sys/stat.h>
#include <cerrno>
#include <chrono>

#include "core/json_text.h"
#include "core/os_error.h"
#include "plugins/common/file_io.h"
#include "plugins/fs/file_ops.h"

namespace vm::plugins::store {
namespace {

// Only space, tab, CR and LF count as blank; an empty text is blank too.
bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  // A path with no slash or only a leading one gives the root: "/a" and "a" both give "/", "/x/a"
  // gives "/x".
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

Result<std::shared_ptr<StoreFile>> StoreFile::load(const std::string& path) {
  std::shared_ptr<StoreFile> store(new StoreFile(path));
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // Only a missing file opens as an empty store; any other stat failure is an error.
    if (errno == ENOENT) return store;
    return fail("failed to load store " + path + ": " + os_error_text(errno));
  }
  auto text = read_whole_file(path);
  if (!text) return fail(text.error());
  if (blank(text.value())) return store;
  // A value nested too deeply to copy is as unusable as one that doesn't parse.
  nlohmann::ordered_json parsed;
  // A text nested too deeply is never parsed and leaves parsed null, which is not an object, so it
  // is set aside like a broken one.
  if (!json_nested_deeper_than(text.value(), kMaxJsonNesting)) {
    // With exceptions off, a parse error gives a discarded value instead of throwing.
    parsed = nlohmann::ordered_json::parse(text.value(), nullptr, false);
  }
  if (!parsed.is_discarded() && parsed.is_object()) {
    store->data_ = std::move(parsed);
    return store;
  }
  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const std::string aside = path + ".corrupt-" + std::to_string(now);
  // The rename never replaces an existing file; if the bad file cannot be moved, loading fails
  // rather than opening empty and later saving over it.
  if (auto moved = rename_no_replace(path, aside); !moved) {
    return fail("store " + path + " is not a JSON object and could not be set aside: " + moved.error());
  }
  return store;
}

std::optional<nlohmann::json> StoreFile::get(const std::string& key) const {
  std::lock_guard lock(data_mutex_);
  const auto it = data_.find(key);
  if (it == data_.end()) return std::nullopt;
  return nlohmann::json(*it);
}

void StoreFile::set(const std::string& key, nlohmann::json value) {
  std::lock_guard lock(data_mutex_);
  data_[key] = nlohmann::ordered_json(std::move(value));
}

std::string StoreFile::serialize() const {
  std::lock_guard lock(data_mutex_);
  return json_text(data_, 2);
}

Result<void> StoreFile::save() {
  // write_mutex_ keeps saves one at a time, while serialize holds data_mutex_ only for the
  // snapshot, so gets and sets are not held up by the write.
  std::lock_guard lock(write_mutex_);
  if (auto folder = fs::make_folder(folder_of(path_), true); !folder) return folder;
  return write_file_atomic(path_, serialize());
}

}  // namespace vm::plugins::store
