#include "core/no_replace_rename.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "core/path_ops.h"
#include "core/unique_fd.h"

namespace vm {

namespace {

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::atomic<int> refused_rename{0};
std::atomic<int> refused_link{0};

int rename_noreplace_call(const std::string& from, const std::string& to) {
  if (const int refused = refused_rename.load()) return refused;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  return errno;
}

int link_call(const std::string& from, const std::string& to) {
  if (const int refused = refused_link.load()) return refused;
  if (::link(from.c_str(), to.c_str()) == 0) return 0;
  return errno;
}

// Link `to` to `from`, then unlink `from` (undoing the link when that fails).
// Works for files only.
int rename_by_link(const std::string& from, const std::string& to) {
  if (const int error = link_call(from, to); error != 0) return error;
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    return error;
  }
  return 0;
}

// The way left where the file system refuses both: reserve `to` with an
// exclusive create (an empty folder when `from` is a folder), which fails
// when anything holds the name, then rename `from` onto the reservation,
// which replaces only that. When the rename fails the reservation goes again
// (only while it is still ours: the same file or folder).
int rename_onto_reservation(const std::string& from, const std::string& to, bool folder) {
  struct stat reserved {};
  if (folder) {
    if (::mkdir(to.c_str(), 0700) != 0) return errno;
    if (::lstat(to.c_str(), &reserved) != 0) return errno;
  } else {
    const UniqueFd file(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file) return errno;
    if (::fstat(file.get(), &reserved) != 0) {
      const int error = errno;
      ::unlink(to.c_str());
      return error;
    }
  }
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  const int error = errno;
  struct stat now {};
  if (::lstat(to.c_str(), &now) == 0 && now.st_dev == reserved.st_dev && now.st_ino == reserved.st_ino) {
    if (folder) {
      ::rmdir(to.c_str());
    } else {
      ::unlink(to.c_str());
    }
  }
  return error;
}

// Errors by which a file system says it does not do the call at all.
bool refused_by_file_system(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EPERM || error == EMLINK;
}

}  // namespace

int rename_no_replace(const std::string& from, const std::string& to) {
  if (has_nul(from) || has_nul(to)) return EINVAL;
  const int error = rename_noreplace_call(from, to);
  if (error == 0) return 0;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
  // The file system does not take the flag: a hard link refuses an existing
  // target just as atomically. Folders cannot be linked.
  const bool folder = is_directory(from);
  if (!folder) {
    const int link_error = rename_by_link(from, to);
    if (!refused_by_file_system(link_error)) return link_error;
  }
  return rename_onto_reservation(from, to, folder);
}

void refuse_for_testing(int rename_error, int link_error) {
  refused_rename = rename_error;
  refused_link = link_error;
}

}  // namespace vm
