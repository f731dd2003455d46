#include "plugins/fs/file_handle.h"

#include <unistd.h>
#include <cerrno>

#include "core/os_error.h"

namespace vm::plugins::fs {

Result<std::uint64_t> FileHandle::seek(std::int64_t offset, int whence) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (whence < 0 || whence > 2) return fail("invalid seek mode");
  std::lock_guard lock(mutex_);
  const off_t position = ::lseek(fd_.get(), static_cast<off_t>(offset), kWhence[whence]);
  if (position < 0) return fail("failed to seek: " + os_error_text(errno));
  return static_cast<std::uint64_t>(position);
}

Result<std::string> FileHandle::read(std::size_t length) {
  std::lock_guard lock(mutex_);
  std::string data(length, '\0');
  std::size_t filled = 0;
  while (filled < length) {
    const ssize_t n = ::read(fd_.get(), data.data() + filled, length - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("failed to read: " + os_error_text(errno));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  data.resize(filled);
  return data;
}

}  // namespace vm::plugins::fs
