// move_file_to_folder: moves a file into a folder beside it (created with any
// missing folders above it), the way a clip is sorted into "reject" or a
// destination.
#pragma once

#include <string>

#include "core/result.h"

namespace vm {

// Answers the new path. The folder name is trimmed and loses every "/" and
// "\" at its ends; failures, in the order they are tested:
// "File has no parent directory", "Invalid folder name: " + the cleaned name
// (empty, ".", "..", an inner "/" or "\", or a NUL byte),
// "Failed to create destination folder: " + the system error text,
// "File has no filename",
// "A file with that name already exists in the destination folder" (also when
// the target appears just before the rename), and
// "Failed to move file: " + the system error text. The folder stays when a
// later step refuses the move. A file path holding a NUL byte fails as
// "Failed to move file: " + the EINVAL text before any folder is created.
// Never throws.
Result<std::string> move_file_to_folder(const std::string& file_path, const std::string& folder_name);

// The cleaned folder name: trimmed, then every "/" and "\" removed from both
// ends (not trimmed again).
std::string clean_folder_name(std::string_view folder_name);

// "Failed to move file: " + the system error text of `error_number`.
std::string move_error_text(int error_number);

}  // namespace vm
