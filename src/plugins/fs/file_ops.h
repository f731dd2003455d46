// The blocking file operations behind the file-access plug-in, answering
// the JSON shapes the page expects.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace vm::plugins::fs {

// Whether the path names anything (links followed).
Result<bool> exists(const std::string& path);

// {isFile, isDirectory, isSymlink, size, mtime, birthtime, readonly, dev, ino}, following links.
Result<nlohmann::json> path_info(const std::string& path);

// One folder, or with `recursive` the folder and every missing folder above it.
Result<void> make_folder(const std::string& path, bool recursive);

// Removes a file, a link (not what it points to) or an empty folder.
Result<void> remove_path(const std::string& path);

// {names, kinds}: the names (name_text) in the order the system lists them, joined by "/"
// (which no name can hold), and one letter per name for its kind: "f" a
// regular file, "d" a folder, "o" anything else; in upper case for a link,
// which counts as what it points to ("O" when it points nowhere). A folder of
// 60,000 files crosses the bridge as a fifth of the text that one object per
// entry would take, and the page reads it in a few milliseconds.
Result<nlohmann::json> list_folder(const std::string& path);

}  // namespace vm::plugins::fs
