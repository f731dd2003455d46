// An open file of the page: read-only, with a position. Reads and seeks may
// come from several worker threads; a mutex keeps them in order.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "core/result.h"
#include "plugins/common/file_io.h"
#include "shell/plugin.h"

namespace vm::plugins::fs {

class FileHandle : public shell::Resource {
 public:
  explicit FileHandle(UniqueFd fd) : fd_(std::move(fd)) {}

  // whence: 0 from the start, 1 from the position, 2 from the end. Answers the new position.
  Result<std::uint64_t> seek(std::int64_t offset, int whence);
  // Up to `length` bytes: fewer only at the end of the file.
  Result<std::string> read(std::size_t length);

 private:
  std::mutex mutex_;
  UniqueFd fd_;
};

}  // namespace vm::plugins::fs
