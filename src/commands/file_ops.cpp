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
  if (error != ENOENT) return is_directory(path) ? 0 : error;
  const std::optional<std::string_view> parent = path_parent(path);
  if (!parent) return ENOENT;
  if (const int parent_error = create_dir_all(std::string(*parent)); parent_error != 0) return parent_error;
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  error = errno;
  return is_directory(path) ? 0 : error;
}

void set_before_rename_hook(std::function<void()> hook) { before_rename_hook() = std::move(hook); }

void run_before_rename_hook() {
  if (before_rename_hook()) before_rename_hook()();
}

}  // namespace vm
