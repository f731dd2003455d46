#include "plugins/common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "core/files.h"
#include "core/no_replace_rename.h"
#include "core/os_error.h"

namespace vm::plugins {
namespace {

Err<std::string> os_fail(std::string_view what, std::string_view path, int error) {
  return fail(std::string(what) + " " + std::string(path) + ": " + os_error_text(error));
}

// Writes all of `data`; `written` (when given) counts the bytes written, also
// those of a write that failed part way.
Result<void> write_all(int fd, std::string_view data, size_t* written = nullptr) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (written) *written += static_cast<size_t>(n);
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

std::string parent_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string random_suffix() {
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(engine()));
  return text;
}

void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Result<UniqueFd> open_regular_for_reading(const std::string& path) {
  auto opened = open_regular_file(path);
  if (!opened) return fail("failed to open " + path + ": " + open_failure_text(opened.error()));
  return std::move(opened).value();
}

Result<std::string> read_whole_file(const std::string& path) {
  auto fd = open_regular_for_reading(path);
  if (!fd) return fail(fd.error());
  std::string content;
  struct stat info {};
  if (::fstat(fd.value().get(), &info) == 0 && info.st_size > 0) content.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.value().get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_fail("failed to read", path, errno);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  return content;
}

Result<void> write_file_atomic(const std::string& path, std::string_view data, Flush flush, Links links) {
  std::string target = path;
  struct stat info {};
  const bool exists = ::lstat(path.c_str(), &info) == 0;
  // A link that appears after this test is replaced by the rename, not followed.
  if (exists && S_ISLNK(info.st_mode) && links == Links::Refuse) return os_fail("failed to write", path, ELOOP);
  if (exists && S_ISLNK(info.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) target = resolved;
    if (::stat(target.c_str(), &info) != 0) info = {};
  }
  if (exists && S_ISDIR(info.st_mode)) return os_fail("failed to write", path, EISDIR);
  // Writing in place would fail on a file the user may not write; the rename must not get round that.
  if (exists && ::access(target.c_str(), W_OK) != 0) return os_fail("failed to write", path, errno);

  const std::string folder = parent_of(target);
  const std::string name = target.substr(target.rfind('/') + 1);
  std::string temp;
  UniqueFd fd;
  for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
    temp = folder + "/." + name + ".tmp-" + random_suffix();
    fd = UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd && errno != EEXIST) return os_fail("failed to write", path, errno);
  }
  if (!fd) return os_fail("failed to write", path, EEXIST);

  auto written = write_all(fd.get(), data);
  if (written && exists && S_ISREG(info.st_mode) && ::fchmod(fd.get(), info.st_mode & 07777) != 0) {
    written = fail(os_error_text(errno));
  }
  if (written && flush == Flush::ToDisk && ::fsync(fd.get()) != 0) written = fail(os_error_text(errno));
  const int closed = ::close(fd.release());
  if (written && closed != 0) written = fail(os_error_text(errno));
  if (written && ::rename(temp.c_str(), target.c_str()) != 0) written = fail(os_error_text(errno));
  if (!written) {
    ::unlink(temp.c_str());
    return fail("failed to write " + path + ": " + written.error());
  }
  if (flush == Flush::ToDisk) sync_folder(folder);
  return {};
}

Result<void> append_to_file(const std::string& path, std::string_view data, Links links) {
  const int no_follow = links == Links::Refuse ? O_NOFOLLOW : 0;
  UniqueFd fd(
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | no_follow, 0666));
  if (!fd) return os_fail("failed to open", path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return os_fail("failed to read the information of", path, errno);
  if (!S_ISREG(info.st_mode)) return fail("failed to append to " + path + ": not a regular file");
  size_t appended = 0;
  if (auto written = write_all(fd.get(), data, &appended); !written) {
    // A drive that fills up part way takes the start of the text: cut it off
    // again, or the next append would finish that piece as one broken line.
    // Only while the file ends with our piece (no other writer came after).
    // Should the cut fail too, the piece stays; the failure is reported all the same.
    struct stat now {};
    if (appended > 0 && ::fstat(fd.get(), &now) == 0 && now.st_size == info.st_size + static_cast<off_t>(appended)) {
      [[maybe_unused]] const int cut = ::ftruncate(fd.get(), info.st_size);
    }
    return fail("failed to write " + path + ": " + written.error());
  }
  return {};
}

Result<void> rename_replacing(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return os_fail("failed to rename", from, errno);
  return {};
}

Result<void> rename_no_replace(const std::string& from, const std::string& to) {
  if (const int error = vm::rename_no_replace(from, to); error != 0) return os_fail("failed to rename", from, error);
  return {};
}

}  // namespace vm::plugins
