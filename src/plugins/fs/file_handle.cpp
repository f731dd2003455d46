/*
 * Implements the handle's seek and read on one descriptor, each under the same mutex. A read's
 * loop and a seek therefore never interleave, and the file position they share moves in call
 * order.
 */
#include "plugins/fs/file_handle.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>

#include "core/os_error.h"

namespace vm::plugins::fs {

Result<std::uint64_t> FileHandle::seek(std::int64_t offset, int whence) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // A mode outside 0..2 is refused before it can index kWhence.
  if (whence < 0 || whence > 2) return fail("invalid seek mode");
  std::lock_guard lock(mutex_);
  const off_t position = ::lseek(fd_.get(), static_cast<off_t>(offset), kWhence[whence]);
  if (position < 0) return fail("failed to seek: " + os_error_text(errno));
  return static_cast<std::uint64_t>(position);
}

Result<std::string> FileHandle::read(std::size_t length) {
  // The buffer grows with what the file gives, not with what was asked: a
  // length far beyond the file's end costs nothing.
  constexpr std::size_t kStep = 1024 * 1024;
  std::lock_guard lock(mutex_);
  std::string data;
  std::size_t filled = 0;
  while (filled < length) {
    // The buffer is enlarged only when full, by at least 1 MiB or by its filled size, and never
    // past length. Example: asking for 10 MiB from a large file grows it to 1, 2, 4, 8 and then 10
    // MiB.
    if (data.size() == filled) data.resize(filled + std::min(length - filled, std::max(kStep, filled)));
    const ssize_t n = ::read(fd_.get(), data.data() + filled, data.size() - filled);
    if (n < 0) {
      // An interrupted read is retried without losing what is already filled.
      if (errno == EINTR) continue;
      return fail("failed to read: " + os_error_text(errno));
    }
    // End of file stops early, and the resize below trims the unused space.
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  data.resize(filled);
  return data;
}

}  // namespace vm::plugins::fs
