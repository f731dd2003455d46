// The program's one UTF-8 decoder. File names, outputs of other programs and
// texts from files may hold any bytes; every answer turns them into text by
// the same rule: each ill-formed sequence becomes one U+FFFD, the sequence
// being its maximal subpart (the lead byte and the continuation bytes that
// could still have begun a valid character with it, or one byte). This is the
// Unicode "substitution of maximal subparts", the rule of the page's
// TextDecoder, so a name reads the same in every answer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vm {

struct Utf8Char {
  char32_t code = 0;     // U+FFFD when `valid` is false
  std::size_t size = 1;  // bytes taken from the text: the character, or the maximal subpart (at least 1)
  bool valid = false;
};

// Decodes the character that starts at `at` (which must be < text.size()).
// Overlong forms, surrogates and values above U+10FFFF are ill-formed.
Utf8Char decode_utf8(std::string_view text, std::size_t at);

// Appends the UTF-8 form of `code` (which must be a Unicode scalar value).
void append_utf8(std::string& out, char32_t code);

// The bytes as valid UTF-8: valid text unchanged, each ill-formed sequence
// replaced by one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// A text file's content as text: a leading byte-order mark dropped, then
// utf8_lossy.
std::string decode_text_file(std::string_view bytes);

// Incremental check of a text that arrives in pieces.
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

}  // namespace vm
