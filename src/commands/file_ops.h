// The few file-system operations the file commands need. Each gives errno
// values rather than texts, so every command builds its own message.
#pragma once

#include <functional>
#include <string>

namespace vm {

// The path's metadata, following symbolic links, can be read.
bool path_exists(const std::string& path);

// The path's metadata, following symbolic links, can be read and describes a
// regular file.
bool is_regular_file(const std::string& path);

// Creates the folder and every missing folder above it; an existing folder
// counts as created. 0 or the errno of the failing step (EEXIST when a file
// that is not a folder holds a name on the way).
int create_dir_all(const std::string& path);

// Renames `from` to `to` unless `to` exists, atomically: renameat2 with
// RENAME_NOREPLACE, or link + unlink where the file system refuses that flag.
// 0, EEXIST when `to` exists (also a dangling symbolic link), or the errno of
// the failure. Never replaces anything.
int rename_no_replace(const std::string& from, const std::string& to);

// The fallback of rename_no_replace: link `to` to `from`, then unlink `from`
// (undoing the link when that fails). Works for files only.
int rename_by_link(const std::string& from, const std::string& to);

// Runs between a command's test of the target and its rename; empty outside
// tests. Lets a test create the target in that window.
void set_before_rename_hook(std::function<void()> hook);
void run_before_rename_hook();

}  // namespace vm
