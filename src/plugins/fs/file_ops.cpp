/*
 * Blocking file operations built on POSIX and Linux calls, with each errno turned by os_fail into
 * a "what path: message" error. path_info reads statx fields into JSON. list_folder reads a folder
 * through a descriptor and packs every name and kind letter into two strings.
 */
#include "plugins/fs/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "core/files.h"
#include "core/os_error.h"
#include "core/system_time.h"
#include "core/utf8.h"

namespace vm::plugins::fs {
namespace {

Err<std::string> os_fail(std::string_view what, std::string_view path, int error) {
  return fail(std::string(what) + " " + std::string(path) + ": " + os_error_text(error));
}

// A time that file_time_millis cannot give becomes JSON null.
nlohmann::json millis(const struct statx_timestamp& stamp) {
  const std::optional<std::uint64_t> time = file_time_millis(stamp);
  return time ? nlohmann::json(*time) : nlohmann::json();
}

struct DirClose {
  void operator()(DIR* dir) const {
    if (dir) ::closedir(dir);
  }
};

}  // namespace

Result<bool> exists(const std::string& path) {
  const Result<bool, int> found = path_exists(path);
  if (!found) return os_fail("failed to check", path, found.error());
  return found.value();
}

Result<nlohmann::json> path_info(const std::string& path) {
  struct statx info {};
  // statx follows links here, which is why isSymlink below is always false. mtime and birthtime
  // are null when stx_mask does not report them.
  if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
    return os_fail("failed to read the information of", path, errno);
  }
  // readonly is true only when no write bit is set for anyone. dev joins the major and minor
  // numbers so that dev plus ino names the file itself.
  nlohmann::json reply = {
      {"isFile", S_ISREG(info.stx_mode)},
      {"isDirectory", S_ISDIR(info.stx_mode)},
      {"isSymlink", false},
      {"size", info.stx_size},
      {"mtime", (info.stx_mask & STATX_MTIME) ? millis(info.stx_mtime) : nlohmann::json()},
      {"birthtime", (info.stx_mask & STATX_BTIME) ? millis(info.stx_btime) : nlohmann::json()},
      {"readonly", (info.stx_mode & 0222) == 0},
      // What the path leads to, whatever link or spelling reached it.
      {"dev", static_cast<std::uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor))},
      {"ino", info.stx_ino},
  };
  return reply;
}

Result<void> make_folder(const std::string& path, bool recursive) {
  if (!recursive) {
    // The 0777 mode is reduced by the process umask.
    if (::mkdir(path.c_str(), 0777) != 0) return os_fail("failed to create folder", path, errno);
    return {};
  }
  // create_dir_all gives 0 on success or an error number, which becomes the message.
  if (const int error = create_dir_all(path); error != 0) return os_fail("failed to create folder", path, error);
  return {};
}

Result<void> remove_path(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return {};
  // errno is saved because the lstat and rmdir below may overwrite it.
  int error = errno;
  // Linux answers EISDIR for a folder; POSIX allows EPERM.
  if (error == EISDIR || error == EPERM) {
    struct stat info {};
    // rmdir is tried only on a real folder; for anything else the unlink error is reported.
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      if (::rmdir(path.c_str()) == 0) return {};
      error = errno;
    }
  }
  return os_fail("failed to remove", path, error);
}

Result<nlohmann::json> list_folder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return os_fail("failed to read folder", path, errno);
  std::unique_ptr<DIR, DirClose> dir(::fdopendir(fd));
  if (!dir) {
    const int error = errno;
    ::close(fd);
    return os_fail("failed to read folder", path, error);
  }
  std::string names;
  std::string kinds;
  for (;;) {
    // Clearing errno lets a null from readdir be told apart: end of folder or read error.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) return os_fail("failed to read folder", path, errno);
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_link = entry->d_type == DT_LNK;
    bool is_file = entry->d_type == DT_REG;
    bool is_dir = entry->d_type == DT_DIR;
    // When d_type is unknown, an lstat-style fstatat fills in the kind. A link is then followed to
    // learn what it points to.
    if (entry->d_type == DT_UNKNOWN || is_link) {
      struct stat info {};
      if (entry->d_type == DT_UNKNOWN &&
          ::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        is_link = S_ISLNK(info.st_mode);
        is_file = S_ISREG(info.st_mode);
        is_dir = S_ISDIR(info.st_mode);
      }
      if (is_link) {
        is_file = is_dir = false;
        // A link that cannot be followed leaves both flags false and is written as "O".
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, 0) == 0) {
          is_file = S_ISREG(info.st_mode);
          is_dir = S_ISDIR(info.st_mode);
        }
      }
    }
    // kinds gains one letter per entry already written, so it shows whether a separator is needed.
    if (!kinds.empty()) names.push_back('/');
    names.append(name_text(name));
    const char kind = is_file ? 'f' : is_dir ? 'd' : 'o';
    // A link's letter is upper-cased by shifting it, so 'f' becomes 'F'.
    kinds.push_back(is_link ? static_cast<char>(kind - 'a' + 'A') : kind);
  }
  // Example: a folder with file "a" and a link "b" to a folder yields names "a/b" and kinds "fD".
  return nlohmann::json{{"names", std::move(names)}, {"kinds", std::move(kinds)}};
}

}  // namespace vm::plugins::fs
