// Opening a media file for the container readers: regular files only, so a
// FIFO or device named like a clip can never block a probe, and a read-through
// window so that a reader's many small reads cost few system calls.
#pragma once

#include <array>
#include <cstdint>

#include "core/files.h"
#include "core/result.h"
#include "core/unique_fd.h"
#include "probe/byte_source.h"

namespace vm::probe {

class FileSource final : public ByteSource {
 public:
  FileSource(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}
  std::uint64_t size() const override { return size_; }
  ReadStatus read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;
  void set_read_ahead_end(std::uint64_t end) override { read_ahead_end_ = end; }

  // Bytes asked of the operating system so far.
  std::uint64_t bytes_read() const { return bytes_read_; }

 private:
  ReadStatus read_direct(std::uint64_t offset, std::span<std::uint8_t> out);

  UniqueFd fd_;
  std::uint64_t size_ = 0;
  std::uint64_t bytes_read_ = 0;
  std::array<std::uint8_t, 8192> window_{};
  std::uint64_t window_offset_ = 0;
  std::size_t window_length_ = 0;
  std::uint64_t read_ahead_end_ = UINT64_MAX;
};

// Opens the file and measures it; the length comes from fstat of the open file.
Result<FileSource, OpenFailure> open_media_source(const std::string& path);

}  // namespace vm::probe
