/*
 * Wraps the few system calls the file commands use, each reporting a boolean or an errno value.
 * Paths holding a NUL byte are refused first, since c_str would cut them at that byte and the call
 * would act on a different path. rename_no_replace falls back to rename_by_link when the file
 * system rejects RENAME_NOREPLACE.
 */
#include "commands/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <utility>

#include "commands/path_ops.h"

namespace vm {

namespace {

std::function<void()>& before_rename_hook() {
  static std::function<void()> hook;
  return hook;
}

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool path_exists(const std::string& path) {
  if (has_nul(path)) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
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
  // Any error but ENOENT ends here; EEXIST on an existing folder, including one made meanwhile by
  // another process, counts as success.
  if (error != ENOENT) return is_directory(path) ? 0 : error;
  const std::optional<std::string_view> parent = path_parent(path);
  if (!parent) return ENOENT;
  // ENOENT means a parent is missing: create the chain first, then retry. For "/a/b/c" with only
  // "/a" present, the recursive call makes "/a/b" and the second mkdir makes "c".
  if (const int parent_error = create_dir_all(std::string(*parent)); parent_error != 0) return parent_error;
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  error = errno;
  return is_directory(path) ? 0 : error;
}

int rename_by_link(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    return error;
  }
  return 0;
}

int rename_no_replace(const std::string& from, const std::string& to) {
  if (has_nul(from) || has_nul(to)) return EINVAL;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS) return error;
  // The file system does not take the flag: a hard link refuses an existing
  // target just as atomically. Folders cannot be linked; for them the
  // rename's own error stands.
  const int link_error = rename_by_link(from, to);
  // link refuses folders with EPERM; for a folder the renameat2 error is returned instead.
  if (link_error == EPERM && is_directory(from)) return error;
  return link_error;
}

void set_before_rename_hook(std::function<void()> hook) { before_rename_hook() = std::move(hook); }

void run_before_rename_hook() {
  if (before_rename_hook()) before_rename_hook()();
}

}  // namespace vm
