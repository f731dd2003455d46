// File operations shared by the plug-ins that touch the disk. All are
// blocking: run them off the main thread. Errors are texts that name the path
// and end with the system's error text.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "core/unique_fd.h"

namespace vm::plugins {

using vm::UniqueFd;

// Opens a regular file for reading (open_regular_file), with the error as a
// text that names the path.
Result<UniqueFd> open_regular_for_reading(const std::string& path);

// The whole content of a regular file.
Result<std::string> read_whole_file(const std::string& path);

// Whether a whole-file write waits for the disk. A file that can be made again
// (the program's cache) skips the two flushes, which cost tens of
// milliseconds each on a busy disk: after a power cut such a file may be
// empty or short, and is made again; a write cut short by the program itself
// still leaves the old file whole.
enum class Flush { ToDisk, NotNeeded };

// What a write does when its path is a symbolic link: write the file the link
// names, or refuse (ELOOP) and change nothing. The program's own files inside
// a folder the user opened refuse: a link planted there by whoever made the
// folder must not lead a write to a file elsewhere.
enum class Links { Follow, Refuse };

// Replaces the file's content atomically: a temporary file in the same folder
// is written, flushed to disk (unless `flush` says otherwise) and renamed
// over the target, and the folder is flushed. An existing target keeps its
// permissions; a symbolic link keeps pointing at the file it names, whose
// content is replaced (unless `links` refuses). A target the caller may not
// write is refused, as a write in place would be.
Result<void> write_file_atomic(const std::string& path, std::string_view data, Flush flush = Flush::ToDisk,
                               Links links = Links::Follow);

// Appends to a regular file, creating it when missing.
Result<void> append_to_file(const std::string& path, std::string_view data, Links links = Links::Follow);

// Renames, replacing an existing target.
Result<void> rename_replacing(const std::string& from, const std::string& to);

// Renames, refusing an existing target atomically (EEXIST).
Result<void> rename_no_replace(const std::string& from, const std::string& to);

}  // namespace vm::plugins
