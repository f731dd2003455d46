#include "commands/stat_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

#include "core/json_text.h"
#include "core/os_error.h"
#include "core/path_ops.h"
#include "core/system_time.h"
#include "core/unique_fd.h"
#include "core/utf8.h"

namespace vm {

namespace {

// The record layout of the getdents64 system call.
struct LinuxDirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// Reads one entry's metadata relative to the open folder; false when the
// entry is not a regular file or vanished meanwhile.
bool read_entry(int dir_fd, const char* name, FileEntry& entry) {
  struct statx info {};
  constexpr unsigned kMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME;
  if (::statx(dir_fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT, kMask, &info) != 0) {
    return false;
  }
  if (!S_ISREG(info.stx_mode)) return false;
  entry.name = name;
  entry.size = info.stx_size;
  entry.modified = (info.stx_mask & STATX_MTIME) ? file_time_millis(info.stx_mtime) : std::nullopt;
  entry.created = (info.stx_mask & STATX_BTIME) ? file_time_millis(info.stx_btime) : std::nullopt;
  entry.readonly = (info.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return true;
}

void append_number(std::string& out, std::uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void append_time(std::string& out, const std::optional<std::uint64_t>& time) {
  if (time) {
    append_number(out, *time);
  } else {
    out += "null";
  }
}

std::function<void(std::size_t)>& entry_read_hook() {
  static std::function<void(std::size_t)> hook;
  return hook;
}

// Reads the metadata of candidates [begin, end) into `slots`; a slot stays
// unset for an entry that is not a regular file.
void read_entries(int dir_fd, const std::vector<std::string>& names, std::size_t begin, std::size_t end,
                  std::vector<std::optional<FileEntry>>& slots) {
  const std::function<void(std::size_t)>& hook = entry_read_hook();
  for (std::size_t i = begin; i < end; ++i) {
    if (hook) hook(i);
    FileEntry entry;
    if (read_entry(dir_fd, names[i].c_str(), entry)) slots[i] = std::move(entry);
  }
}

// Metadata reads are one system call each; on a large folder a few threads
// share them. The order of the entries stays the folder's own.
constexpr std::size_t kEntriesPerThread = 1024;
constexpr unsigned kMaxThreads = 4;

std::vector<FileEntry> read_all(int dir_fd, const std::vector<std::string>& names) {
  std::vector<std::optional<FileEntry>> slots(names.size());
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t wanted = std::min<std::size_t>({names.size() / kEntriesPerThread, kMaxThreads, cores});
  if (wanted > 1) {
    const std::size_t share = (names.size() + wanted - 1) / wanted;
    // A failure in a helper is carried over to this thread.
    std::vector<std::exception_ptr> failures(wanted);
    {
      // Joined on every way out of this block, a throw on this thread
      // included, before the slots they write go away.
      std::vector<std::jthread> helpers;
      helpers.reserve(wanted);
      std::size_t helper = 0;
      for (std::size_t begin = share; begin < names.size(); begin += share, ++helper) {
        const std::size_t end = std::min(names.size(), begin + share);
        try {
          helpers.emplace_back([&, begin, end, helper] {
            try {
              read_entries(dir_fd, names, begin, end, slots);
            } catch (...) {
              failures[helper] = std::current_exception();
            }
          });
        } catch (const std::system_error&) {
          read_entries(dir_fd, names, begin, end, slots);  // no thread to spare: read it here
        }
      }
      read_entries(dir_fd, names, 0, share, slots);
    }
    for (const std::exception_ptr& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
  } else {
    read_entries(dir_fd, names, 0, names.size(), slots);
  }

  std::vector<FileEntry> entries;
  entries.reserve(names.size());
  for (std::optional<FileEntry>& slot : slots) {
    if (slot) entries.push_back(std::move(*slot));
  }
  return entries;
}

}  // namespace

Result<std::vector<FileEntry>> list_dir_files(const std::string& path) {
  if (has_nul(path)) return fail(os_error_text(EINVAL));
  const UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return fail(os_error_text(errno));

  // One pass over the folder: the names that may be regular files (the type
  // in the record, or unknown on file systems that give none).
  std::vector<std::string> names;
  std::vector<std::uint64_t> words(32 * 1024);  // 64-bit words keep the records aligned
  char* const buffer = reinterpret_cast<char*>(words.data());
  const std::size_t buffer_size = words.size() * sizeof(std::uint64_t);
  for (;;) {
    const long read = ::syscall(SYS_getdents64, dir.get(), buffer, buffer_size);
    if (read <= 0) break;  // the end, or an error: the entries so far stand
    for (long at = 0; at < read;) {
      const auto* record = reinterpret_cast<const LinuxDirent64*>(buffer + at);
      at += record->d_reclen;
      if (record->d_type != DT_REG && record->d_type != DT_UNKNOWN) continue;
      const char* name = record->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      names.emplace_back(name);
    }
  }
  return read_all(dir.get(), names);
}

void serialize_file_entry(const FileEntry& entry, std::string& out) {
  out += "{\"name\":";
  append_json_string(out, name_text(entry.name));
  out += ",\"size\":";
  append_number(out, entry.size);
  out += ",\"modified\":";
  append_time(out, entry.modified);
  out += ",\"created\":";
  append_time(out, entry.created);
  out += entry.readonly ? ",\"readonly\":true}" : ",\"readonly\":false}";
}

void set_entry_read_hook(std::function<void(std::size_t index)> hook) { entry_read_hook() = std::move(hook); }

std::string serialize_file_entries(const std::vector<FileEntry>& entries) {
  std::string out;
  out.reserve(entries.size() * 96 + 2);
  out.push_back('[');
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i != 0) out.push_back(',');
    serialize_file_entry(entries[i], out);
  }
  out.push_back(']');
  return out;
}

}  // namespace vm
