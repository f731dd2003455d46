// Renames that never replace anything.
#pragma once

#include <string>

namespace vm {

// Renames `from` (a file or a folder) to `to` unless `to` exists, atomically:
// renameat2 with RENAME_NOREPLACE; where the file system refuses that flag,
// link + unlink; where it refuses links too (or for a folder), an exclusive
// create reserves `to` and the rename replaces only that reservation.
// 0, EEXIST when `to` exists (also a dangling symbolic link), or the errno of
// the failure (EINVAL for a path with a NUL). Never replaces anything.
int rename_no_replace(const std::string& from, const std::string& to);

// For tests: from now on the no-replace rename fails with `rename_error` and
// a hard link with `link_error` before either reaches the system (0: the call
// goes through), the way some FUSE and network file systems refuse them.
void refuse_for_testing(int rename_error, int link_error);

}  // namespace vm
