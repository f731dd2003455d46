/*
 * Serves the container readers' positioned reads of one open file. open_media_source records the
 * file's fstat size, and read_at answers each request from an 8192-byte window, refilling it with
 * pread only on a miss. Requests larger than half the window bypass it through read_direct.
 * set_read_ahead_end caps each refill near what the reader will use next.
 */
#include "probe/media_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vm::probe {

Result<FileSource, OpenFailure> open_media_source(const std::string& path) {
  auto opened = open_regular_file(path);
  if (!opened) return Err{opened.error()};
  struct stat info {};
  if (::fstat(opened.value().get(), &info) != 0) return Err{OpenFailure{errno}};
  return FileSource(std::move(opened).value(), static_cast<std::uint64_t>(info.st_size));
}

ReadStatus FileSource::read_direct(std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    std::uint64_t at = 0;
    // An offset beyond the off_t range is reported as end of file rather than cast to a negative
    // position.
    if (!checked_add(offset, done, at) || at > static_cast<std::uint64_t>(INT64_MAX)) return ReadStatus::eof();
    ssize_t n = ::pread(fd_.get(), out.data() + done, out.size() - done, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadStatus::os(errno);
    }
    if (n == 0) return ReadStatus::eof();
    done += static_cast<std::size_t>(n);
    bytes_read_ += static_cast<std::uint64_t>(n);
  }
  return {};
}

ReadStatus FileSource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (out.empty()) return {};
  std::uint64_t end = 0;
  // Requests past the size measured at open fail before any system call.
  if (!checked_add(offset, out.size(), end) || end > size_) return ReadStatus::eof();
  if (offset >= window_offset_ && end <= window_offset_ + window_length_) {
    std::memcpy(out.data(), window_.data() + (offset - window_offset_), out.size());
    return {};
  }
  if (out.size() > window_.size() / 2) return read_direct(offset, out);
  // Refill the window from `offset` with as much as the file holds, but not
  // past what the reader said it needs (`out` itself is always read).
  const std::uint64_t ahead = read_ahead_end_ > end ? read_ahead_end_ - offset : out.size();
  // With the read-ahead end at 116, an 8-byte read at 100 refills 16 bytes (100 to 115), if the
  // file holds them.
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>({window_.size(), size_ - offset, ahead}));
  // Emptied first, so a failed pread leaves no window that a later request could match.
  window_length_ = 0;
  std::size_t got = 0;
  while (got < want) {
    ssize_t n = ::pread(fd_.get(), window_.data() + got, want - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadStatus::os(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    bytes_read_ += static_cast<std::uint64_t>(n);
  }
  window_offset_ = offset;
  window_length_ = got;
  // A short fill means the file is now shorter than its measured size.
  if (got < out.size()) return ReadStatus::eof();
  std::memcpy(out.data(), window_.data(), out.size());
  return {};
}

}  // namespace vm::probe
