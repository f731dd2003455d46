// Writing a text as a JSON string, fast enough for replies of many thousands
// of entries. Bytes that are not UTF-8 become U+FFFD, so the output is always
// valid JSON (a file name on Linux may hold any bytes but "/" and NUL).
#pragma once

#include <string>
#include <string_view>

namespace vm {

// Appends `text` as a JSON string literal, quotes included.
void append_json_string(std::string& out, std::string_view text);

// `text` as a JSON string literal.
std::string json_string(std::string_view text);

}  // namespace vm
