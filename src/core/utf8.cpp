/*
 * Decodes UTF-8 by the Unicode table of well-formed sequences, taking a maximal subpart as the
 * size of each ill-formed piece, and encodes code points back to UTF-8. map_chars walks a text,
 * copies ASCII bytes as they are and hands every other character or ill-formed piece to a
 * callback. utf8_lossy, name_text and name_bytes differ only in that callback: replace ill-formed
 * pieces, escape bytes into U+EF80..U+EFFF, or turn those escapes back into bytes. Utf8Validator
 * runs the same table byte by byte, carrying the expected continuation bytes and their bounds from
 * one piece to the next.
 */
#include "core/utf8.h"

namespace vm {

namespace {

// The length of the sequence that `lead` starts and the bounds of its second
// byte (the Unicode standard's table of well-formed sequences); 0 for a byte
// that starts none.
int sequence_length(unsigned char lead, unsigned char& lower, unsigned char& upper) {
  // The full continuation range is the default; only leads E0, ED, F0 and F4 narrow the second
  // byte, which rules out overlong forms, surrogates and values above U+10FFFF.
  lower = 0x80;
  upper = 0xBF;
  if (lead < 0x80) return 1;
  // C0 and C1 could only begin overlong two-byte forms, so, like 80..C1 and F5..FF, they start
  // nothing.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
    return 4;
  }
  return 0;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

Utf8Char decode_utf8(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  const int length = sequence_length(lead, lower, upper);
  if (length == 1) return {lead, 1, true};
  if (length == 0) return {0xFFFD, 1, false};
  // Keeps the lead's payload bits. For E2 82 AC: 0xE2 & 0x0F = 0x02, then (0x02 << 6) | 0x02 =
  // 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
  char32_t code = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    // A text that ends inside a sequence gives one replacement covering the i bytes seen so far.
    if (at + i >= text.size()) return {0xFFFD, static_cast<std::size_t>(i), false};
    const auto next = static_cast<unsigned char>(text[at + i]);
    // The offending byte is not taken: size i leaves it to start the next character. E0 80 gives
    // size 1, since 80 is below E0's bound A0.
    if (next < lower || next > upper) return {0xFFFD, static_cast<std::size_t>(i), false};
    code = (code << 6) | (next & 0x3F);
    // Only the second byte has narrowed bounds; each later byte may be anything in 80..BF.
    lower = 0x80;
    upper = 0xBF;
  }
  return {code, static_cast<std::size_t>(length), true};
}

void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    // U+EF80 comes out as EE BE 80: 0xE0 | 0xE, 0x80 | 0x3E, 0x80 | 0x00.
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

namespace {

// `text` copied: ASCII bytes as they are, each character or ill-formed
// sequence (its bytes) through `take(out, c, sequence)`.
template <class Take>
std::string map_chars(std::string_view text, Take take) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    // ASCII bytes are copied without decoding, so the callbacks only ever see non-ASCII characters
    // and ill-formed pieces.
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      out.push_back(text[at++]);
      continue;
    }
    const Utf8Char c = decode_utf8(text, at);
    take(out, c, text.substr(at, c.size));
    at += c.size;
  }
  return out;
}

bool is_name_escape(char32_t code) { return code >= kNameEscapeFirst && code <= kNameEscapeLast; }

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  return map_chars(bytes, [](std::string& out, const Utf8Char& c, std::string_view sequence) {
    if (c.valid) {
      out.append(sequence);
    } else {
      out.append(kReplacement);
    }
  });
}

// Byte 0xC3 becomes U+EFC3; a byte of at least 0x80 keeps the result inside U+EF80..U+EFFF.
void append_name_escape(std::string& out, unsigned char byte) { append_utf8(out, 0xEF00 + byte); }

std::string name_text(std::string_view bytes) {
  return map_chars(bytes, [](std::string& out, const Utf8Char& c, std::string_view sequence) {
    // An escape character already in the name is escaped byte by byte, or name_bytes would turn it
    // into one byte: U+EF80 (EE BE 80) becomes U+EFEE U+EFBE U+EF80, which maps back to EE BE 80.
    if (c.valid && !is_name_escape(c.code)) {
      out.append(sequence);
    } else {
      // An ill-formed sequence, or a character that reads as escapes: each byte escaped.
      for (const char byte : sequence) append_name_escape(out, static_cast<unsigned char>(byte));
    }
  });
}

std::string name_bytes(std::string_view text) {
  return map_chars(text, [](std::string& out, const Utf8Char& c, std::string_view sequence) {
    // U+EFC3 becomes byte 0xC3; a valid character outside the range and an ill-formed piece are
    // both copied as their bytes.
    if (c.valid && is_name_escape(c.code)) {
      out.push_back(static_cast<char>(c.code - 0xEF00));
    } else {
      out.append(sequence);
    }
  });
}

std::string decode_text_file(std::string_view bytes) {
  // Only a mark at the very start is dropped; one found later stays in the text.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return utf8_lossy(bytes);
}

bool Utf8Validator::feed(std::string_view piece) {
  for (const char ch : piece) {
    // Once a piece has failed, every later byte and piece fail at once.
    if (!valid_) return false;
    const auto c = static_cast<unsigned char>(ch);
    // The expected continuation bytes may come from the previous piece, so a character split
    // across two feed calls still checks out.
    if (pending_ > 0) {
      if (c < lower_ || c > upper_) {
        valid_ = false;
        return false;
      }
      lower_ = 0x80;
      upper_ = 0xBF;
      --pending_;
      continue;
    }
    // This call writes the bounds for the byte that follows straight into lower_ and upper_.
    const int length = sequence_length(c, lower_, upper_);
    if (length == 0) {
      valid_ = false;
      return false;
    }
    // An ASCII byte gives length 1, so nothing is left pending.
    pending_ = length - 1;
  }
  return valid_;
}

}  // namespace vm
