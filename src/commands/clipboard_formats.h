// Byte formats of a file list on the clipboard. Pure functions: no clipboard
// is touched here.
//
// A URI must be absolute, so the two URI forms make a relative path absolute
// against the current folder (lexically: nothing is resolved on disk). The
// Windows block keeps every path exactly as given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

// "file://" + the absolute path, percent-encoded (RFC 3986): every byte but
// the unreserved characters, the sub-delimiters, ":", "@" and "/" becomes
// %XX with upper-case hex digits (non-ASCII bytes included).
std::string file_uri(std::string_view path, std::string_view current_folder);

// "text/uri-list": one file:// URI per path (RFC 2483), each line ending in CRLF.
std::string uri_list_bytes(const std::vector<std::string>& paths);
std::string uri_list_bytes(const std::vector<std::string>& paths, std::string_view current_folder);

// "x-special/gnome-copied-files": "copy", then one file:// URI per line
// ("\n" between lines, none after the last).
std::string gnome_copied_files_bytes(const std::vector<std::string>& paths);
std::string gnome_copied_files_bytes(const std::vector<std::string>& paths, std::string_view current_folder);

// The Windows file-drop block: a 20-byte DROPFILES header (pFiles 20, fWide 1,
// the rest 0), then each path in UTF-16LE (characters outside the Basic
// Multilingual Plane as surrogate pairs, bytes that are not UTF-8 as U+FFFD)
// followed by a 16-bit zero, and one more 16-bit zero. An empty list gives
// the header and the final zero.
std::vector<std::uint8_t> drop_files_block(const std::vector<std::string>& paths);

}  // namespace vm
