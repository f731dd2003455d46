// The program's one JSON writer. Every text in an answer (file names, tags,
// messages) goes through append_json_string, so bytes that are not UTF-8
// become U+FFFD by the one decoder's rule and the output is always valid JSON
// (a file name on Linux may hold any bytes but "/" and NUL). Fast enough for
// replies of many thousands of entries.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vm {

// Appends `text` as a JSON string literal, quotes included.
void append_json_string(std::string& out, std::string_view text);

// `text` as a JSON string literal.
std::string json_string(std::string_view text);

// The deepest nesting of arrays and objects that the program takes in a JSON
// text from outside (a bridge message, a store file). Copying, comparing and
// writing out a value recurse into it, so a value nested deeply enough would
// overflow the stack; the program's own values nest a few levels.
inline constexpr std::size_t kMaxJsonNesting = 512;

// True when the arrays and objects of a JSON text nest deeper than `limit`
// (brackets inside strings don't count). Checked before the text is parsed.
bool json_nested_deeper_than(std::string_view text, std::size_t limit);

// The JSON text of a value. `indent` < 0 writes it on one line; otherwise
// each member and item goes on its own line, indented by `indent` spaces a
// level, with ": " after a member's name (the form of the store files).
std::string json_text(const nlohmann::json& value, int indent = -1);
std::string json_text(const nlohmann::ordered_json& value, int indent = -1);

}  // namespace vm
