// The few file-system operations the file commands need. Each gives errno
// values rather than texts, so every command builds its own message.
#pragma once

#include <functional>
#include <string>

#include "core/no_replace_rename.h"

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

// Runs between a command's test of the target and its rename; empty outside
// tests. Lets a test create the target in that window.
void set_before_rename_hook(std::function<void()> hook);
void run_before_rename_hook();

}  // namespace vm
