/*
 * Turns arbitrary bytes into valid UTF-8, copying well-formed sequences unchanged and replacing
 * each maximal ill-formed subpart with one U+FFFD. decode_text_file removes a leading byte-order
 * mark and then runs the same decoder.
 */
#include "plugins/common/utf8_lossy.h"

namespace vm::plugins {

std::string utf8_lossy(std::string_view bytes) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    size_t need = 0;
    // lo and hi bound only the first continuation byte. They are narrowed for E0, ED, F0 and F4 to
    // refuse overlong forms, surrogates and values above U+10FFFF, then reset to 80..BF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      // Lead bytes 80–C1 and F5–FF can never start a sequence, so each becomes its own
      // replacement.
      out += kReplacement;
      ++i;
      continue;
    }
    size_t j = 1;
    for (; j <= need; ++j) {
      // A sequence cut off by the end of input ends the same way as one with a bad continuation
      // byte.
      if (i + j >= n) break;
      const unsigned char b = p[i + j];
      if (b < lo || b > hi) break;
      lo = 0x80;
      hi = 0xBF;
    }
    if (j == need + 1) {
      out.append(bytes.substr(i, need + 1));
      i += need + 1;
    } else {
      // The lead byte and the valid continuation bytes after it form one maximal subpart.
      out += kReplacement;
      // Example: E2 82 41 needs 2 continuations, 82 passes and 41 fails at j=2. One U+FFFD is
      // written, i advances by 2, and 41 is decoded next as ASCII.
      i += j;
    }
  }
  return out;
}

std::string decode_text_file(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return utf8_lossy(bytes);
}

}  // namespace vm::plugins
