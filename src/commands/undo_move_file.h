// undo_move_file: moves a file up one level, from its folder into that
// folder's parent. It keeps no record of earlier moves.
#pragma once

#include <string>

#include "core/result.h"

namespace vm {

// Answers the restored path. Failures, in the order they are tested:
// "File has no parent directory" ("/", ""), "Folder has no parent directory"
// ("/a.mp4", "a.mp4"), "File has no filename",
// "A file with that name already exists in the original folder" (also when
// the target appears just before the rename; the file stays where it is), and
// "Failed to restore file: " + the system error text. A path holding a NUL
// byte fails as "Failed to restore file: " + the EINVAL text before any
// system call. Never throws.
Result<std::string> undo_move_file(const std::string& file_path);

}  // namespace vm
