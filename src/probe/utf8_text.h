// Turning bytes from outside (ffprobe's error output, box types) into UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vm::probe {

// Decodes `bytes` as UTF-8, each invalid sequence (its longest valid prefix)
// replaced by U+FFFD; valid text comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

// Incremental UTF-8 check for text read in pieces.
class Utf8Validator {
 public:
  // Feeds the next piece; false once the text is invalid.
  bool feed(std::string_view piece);
  // True when the text fed so far is complete and valid.
  bool finish() const { return valid_ && pending_ == 0; }

 private:
  bool valid_ = true;
  int pending_ = 0;             // continuation bytes still expected
  unsigned char lower_ = 0x80;  // bounds of the next continuation byte
  unsigned char upper_ = 0xBF;
};

}  // namespace vm::probe
