// The program's one JSON writer. Every text in an answer (file names, tags,
// messages) goes through append_json_string, so the output is always valid
// JSON. Valid UTF-8 is written as it is; each byte of an ill-formed sequence
// becomes its name escape character (core/utf8.h). A text holding such bytes
// is nearly always a path (a file name on Linux may hold any bytes but "/"
// and NUL), in an answer or quoted by a message, and so it reads as the text
// the page holds for that path. Names given whole are turned into text by
// name_text where they are read (which also escapes characters that would
// read as escapes); texts that are not names are made valid before they get
// here (utf8_lossy), so their U+FFFD stays. Fast enough for replies of many
// thousands of entries.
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
