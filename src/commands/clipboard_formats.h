// Byte formats of a file list on the clipboard. Pure functions: no clipboard
// is touched here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vm {

// "text/uri-list": one file:// URI per path (RFC 2483), each line ending in CRLF.
std::string uri_list_bytes(const std::vector<std::string>& paths);

// "x-special/gnome-copied-files": "copy", then one file:// URI per line.
std::string gnome_copied_files_bytes(const std::vector<std::string>& paths);

// The Windows file-drop block (a DROPFILES header, then the UTF-16 paths,
// each ending in a 16-bit zero, and one more 16-bit zero).
std::vector<std::uint8_t> drop_files_block(const std::vector<std::string>& paths);

}  // namespace vm
