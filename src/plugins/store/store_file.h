// One key-value store file: a JSON object kept in memory and written whole,
// indented by two spaces, replaced atomically. Keys keep the order in which
// they were first set. Reads and sets may come from the main thread while a
// save runs on a worker.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace vm::plugins::store {

class StoreFile {
 public:
  // Loads the file. A missing or blank file gives an empty store. A file that
  // is not a JSON object is set aside beside itself as "<name>.corrupt-<ms>"
  // and the store opens empty; when it cannot be set aside, loading fails.
  static Result<std::shared_ptr<StoreFile>> load(const std::string& path);

  const std::string& path() const { return path_; }
  std::optional<nlohmann::json> get(const std::string& key) const;
  void set(const std::string& key, nlohmann::json value);
  // Writes the content as it is when the write starts; writes of one store
  // never overlap, so the file always ends with the newest content.
  Result<void> save();
  // The file text of the current content.
  std::string serialize() const;

 private:
  explicit StoreFile(std::string path) : path_(std::move(path)) {}

  std::string path_;
  mutable std::mutex data_mutex_;
  nlohmann::ordered_json data_ = nlohmann::ordered_json::object();
  std::mutex write_mutex_;
};

}  // namespace vm::plugins::store
