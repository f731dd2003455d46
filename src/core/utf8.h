// The program's one UTF-8 decoder. File names, outputs of other programs and
// texts from files may hold any bytes. Texts that are not names (a file's
// content, tags, another program's output) become text by utf8_lossy: each
// ill-formed sequence becomes one U+FFFD, the sequence being its maximal
// subpart (the lead byte and the continuation bytes that could still have
// begun a valid character with it, or one byte). This is the Unicode
// "substitution of maximal subparts", the rule of the page's TextDecoder.
// Names and paths become text by name_text instead, which the page can hand
// back and name_bytes turns into the same bytes.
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

// File names and paths cross to the page as text and come back as text, but
// on Linux a name may hold any bytes but "/" and NUL. They cross by a
// reversible escape in the private-use characters U+EF80..U+EFFF: the escape
// character of a byte b (0x80..0xFF) is U+EF00 + b. No ASCII byte is ever
// escaped, so "/", "." and NUL stay where they are and a path keeps its shape.
inline constexpr char32_t kNameEscapeFirst = 0xEF80;
inline constexpr char32_t kNameEscapeLast = 0xEFFF;

// Appends the escape character of `byte` (which must be 0x80..0xFF).
void append_name_escape(std::string& out, unsigned char byte);

// A name's bytes as text: valid UTF-8 is copied, except that a character in
// U+EF80..U+EFFF has each of its bytes escaped; each byte of an ill-formed
// sequence becomes its escape character. Always valid UTF-8.
std::string name_text(std::string_view bytes);

// The bytes a name's text stands for: each character in U+EF80..U+EFFF
// becomes its byte, everything else is copied. name_bytes(name_text(b)) == b
// for every byte string b.
std::string name_bytes(std::string_view text);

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
