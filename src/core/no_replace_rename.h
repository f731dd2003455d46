// Renames that never replace anything.
#pragma once

#include <string>

namespace vm {

// Renames `from` to `to` unless `to` exists, atomically: renameat2 with
// RENAME_NOREPLACE, or link + unlink where the file system refuses that flag.
// 0, EEXIST when `to` exists (also a dangling symbolic link), or the errno of
// the failure (EINVAL for a path with a NUL). Never replaces anything.
int rename_no_replace(const std::string& from, const std::string& to);

// The fallback of rename_no_replace: link `to` to `from`, then unlink `from`
// (undoing the link when that fails). Works for files only.
int rename_by_link(const std::string& from, const std::string& to);

}  // namespace vm
