// Pure path operations on text, with Linux semantics: "/"
// separates names ("\" is an ordinary character of a name), a path is an
// optional root "/" and names, and nothing here touches the file system.
// Results are slices or copies of the caller's text, so a path made from the
// page's text keeps that text exactly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

enum class PathPart { Root, CurDir, ParentDir, Name };

struct PathComponent {
  PathPart kind;
  std::string_view text;  // a slice of the path ("/" for the root)
};

// Root, then names. Repeated "/" and "." names after the first component are
// dropped, so "a//b/./c/" is a, b, c; a leading "." stays (CurDir).
std::vector<PathComponent> path_components(std::string_view path);

// The path without its last component when that is a name, "." or "..".
// None for "", "/" (nothing above it). The parent of "clip.mp4" is "".
std::optional<std::string_view> path_parent(std::string_view path);

// The last component when it is a name; none for "", "/", "." or "..".
std::optional<std::string_view> path_file_name(std::string_view path);

// The text after the last "." of the file name: none without a file name,
// without a "." or when the only "." starts the name (".hidden"); "clip." has
// the empty extension.
std::optional<std::string_view> path_extension(std::string_view path);

// folder + "/" + name; no "/" is added after an empty folder or one that ends
// in "/"; an absolute name replaces the folder.
std::string path_join(std::string_view folder, std::string_view name);

// True when `path` names something below `folder`, both absolute: the
// folder's components start the path's, and the path has more. Any ".."
// in either answers false, as the text alone can't tell where it leads.
bool path_is_inside(std::string_view path, std::string_view folder);

// Removes Unicode White_Space at both ends; inner white space stays.
std::string_view trim_white_space(std::string_view text);

// The Unicode default (full) lower-case mapping of a whole text; bytes that
// are not UTF-8 are kept as they are.
std::string to_lower_case(std::string_view text);

// True when the text holds a NUL byte: such a text can never name a file and
// is refused before it reaches the system.
inline bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace vm
