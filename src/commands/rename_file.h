// rename_file: gives a file a new name in its own folder, keeping its
// extension unless the new name already ends with it (in any case).
#pragma once

#include <string>

#include "core/result.h"

namespace vm {

// Answers the new path. Failures, in the order they are tested:
// "File has no parent directory", "New name cannot be empty",
// "New name cannot contain path separators" ("/" or "\"),
// "A file with that name already exists" (also when the target appears
// between that test and the rename: the rename never replaces a file), and
// "Failed to rename file: " + the system error text. A path or name holding a
// NUL byte fails as "Failed to rename file: " + the EINVAL text before any
// system call. Never throws.
Result<std::string> rename_file(const std::string& file_path, const std::string& new_name);

}  // namespace vm
