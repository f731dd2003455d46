// Reading UTF-8 one character at a time, with invalid bytes reported rather
// than trusted (file names and JSON texts can hold any bytes).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vm {

struct Utf8Char {
  char32_t code = 0;     // U+FFFD when `valid` is false
  std::size_t size = 1;  // bytes taken from the text (1 for an invalid byte)
  bool valid = false;
};

// Decodes the character that starts at `at` (which must be < text.size()).
// Overlong forms, surrogates and values above U+10FFFF are invalid; an
// invalid sequence takes one byte, so the caller moves on to the next one.
Utf8Char decode_utf8(std::string_view text, std::size_t at);

// Appends the UTF-8 form of `code` (which must be a Unicode scalar value).
void append_utf8(std::string& out, char32_t code);

}  // namespace vm
