// Turns bytes into valid UTF-8 text: every maximal ill-formed sequence becomes
// one U+FFFD, the way browsers decode text.
#pragma once

#include <string>
#include <string_view>

namespace vm::plugins {

std::string utf8_lossy(std::string_view bytes);

// Drops a leading UTF-8 byte-order mark, then decodes lossily.
std::string decode_text_file(std::string_view bytes);

}  // namespace vm::plugins
