// The few file-system steps that several modules share. Errors are errno
// values; each caller turns them into its own text.
#pragma once

#include <string>

#include "core/result.h"
#include "core/unique_fd.h"

namespace vm {

// Why a file could not be opened for reading: an errno value, or 0 when the
// path names something other than a regular file or a folder (a FIFO, a
// device, a socket). A folder is EISDIR.
struct OpenFailure {
  int error_number = 0;
};

// "not a regular file" for 0, otherwise the system's text of the errno.
std::string open_failure_text(const OpenFailure& failure);

// Opens a regular file for reading (symbolic links followed). A FIFO or
// device is never opened: it is refused on its metadata first, and the open
// itself cannot wait for a FIFO's writer should the path be swapped in the
// meantime (the kind is checked again on the open descriptor). A path holding
// a NUL byte is EINVAL.
Result<UniqueFd, OpenFailure> open_regular_file(const std::string& path);

// Whether the path (symbolic links followed) names anything: true, false
// (ENOENT, ENOTDIR), or the errno that kept the answer from being known
// (EACCES, ELOOP, EINVAL for a NUL byte, ...).
Result<bool, int> path_exists(const std::string& path);

// The path (symbolic links followed) names a regular file.
bool is_regular_file(const std::string& path);

// Creates the folder and every missing folder above it; an existing folder
// counts as created. 0 or the errno of the failing step (EEXIST when
// something that is not a folder holds the name).
int create_dir_all(const std::string& path);

}  // namespace vm
