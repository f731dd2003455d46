/*
 * Wraps stat, open and mkdir for file-system steps that several modules share, returning errno
 * values instead of text. Each entry point refuses a path holding a NUL byte first, since the C
 * calls would read only up to it.
 */
#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/os_error.h"
#include "core/path_ops.h"

namespace vm {

namespace {

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string open_failure_text(const OpenFailure& failure) {
  if (failure.error_number == 0) return "not a regular file";
  return os_error_text(failure.error_number);
}

Result<UniqueFd, OpenFailure> open_regular_file(const std::string& path) {
  if (has_nul(path)) return Err{OpenFailure{EINVAL}};
  // Some devices act when they are opened: judge the kind before the open.
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) return Err{OpenFailure{errno}};
  if (S_ISDIR(before.st_mode)) return Err{OpenFailure{EISDIR}};
  if (!S_ISREG(before.st_mode)) return Err{OpenFailure{0}};
  // O_NONBLOCK keeps the open from waiting on a FIFO swapped in after the stat, and O_NOCTTY keeps
  // a terminal from becoming the controlling one; the kind is then checked again on the
  // descriptor.
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file) return Err{OpenFailure{errno}};
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return Err{OpenFailure{errno}};
  if (S_ISDIR(info.st_mode)) return Err{OpenFailure{EISDIR}};
  if (!S_ISREG(info.st_mode)) return Err{OpenFailure{0}};
  const int flags = ::fcntl(file.get(), F_GETFL);
  // Blocking mode is restored for the caller's reads; a failed F_GETFL leaves the flag set.
  if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

Result<bool, int> path_exists(const std::string& path) {
  if (has_nul(path)) return Err{EINVAL};
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return true;
  // ENOTDIR means a component above is not a folder, so nothing can be there.
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return Err{errno};
}

bool is_regular_file(const std::string& path) {
  if (has_nul(path)) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int create_dir_all(const std::string& path) {
  if (path.empty()) return 0;
  if (has_nul(path)) return EINVAL;
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  int error = errno;
  // EEXIST on a folder counts as success; any other failure is final unless a parent is missing.
  if (error != ENOENT) return is_directory(path) ? 0 : error;
  const std::optional<std::string_view> parent = path_parent(path);
  if (!parent) return ENOENT;
  if (const int parent_error = create_dir_all(std::string(*parent)); parent_error != 0) return parent_error;
  // Retried once the parents exist; a folder made meanwhile by someone else also counts as
  // created.
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  error = errno;
  return is_directory(path) ? 0 : error;
}

}  // namespace vm
