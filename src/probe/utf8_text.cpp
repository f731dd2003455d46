/*
 * Decodes UTF-8 two ways, both built on sequence_length's lead-byte table and second-byte bounds:
 * utf8_lossy rewrites a whole buffer, swapping each invalid stretch for one U+FFFD, while
 * Utf8Validator keeps the expected continuation count and bounds between feed calls, so text split
 * at any byte is checked as if whole. Both reset the bounds to 0x80–0xBF after the second byte,
 * since only that byte has narrower limits.
 */
#include "probe/utf8_text.h"

namespace vm::probe {

namespace {

// Length of the sequence starting with `lead` and the bounds of its second
// byte (Unicode table 3-7); 0 for a byte that cannot start one.
int sequence_length(unsigned char lead, unsigned char& lower, unsigned char& upper) {
  lower = 0x80;
  upper = 0xBF;
  if (lead < 0x80) return 1;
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
  // Reached by 0x80–0xC1 (continuation bytes and overlong two-byte leads) and by 0xF5–0xFF.
  return 0;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    unsigned char lead = static_cast<unsigned char>(bytes[i]);
    unsigned char lower = 0, upper = 0;
    int length = sequence_length(lead, lower, upper);
    if (length == 1) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    if (length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int k = 1;
    // Stopping at the end of the input leaves k short of length, so a sequence cut off at the end
    // becomes U+FFFD.
    for (; k < length && j < bytes.size(); ++k, ++j) {
      unsigned char c = static_cast<unsigned char>(bytes[j]);
      // The break leaves j on the bad byte, which the outer loop then reads as a new lead: "E2 28"
      // gives one U+FFFD followed by "(".
      if (c < lower || c > upper) break;
      lower = 0x80;
      upper = 0xBF;
    }
    if (k == length) {
      out.append(bytes.substr(i, j - i));
    } else {
      out += kReplacement;  // the maximal invalid prefix becomes one U+FFFD
    }
    i = j;
  }
  return out;
}

bool Utf8Validator::feed(std::string_view piece) {
  for (char ch : piece) {
    // Once invalid, every later feed answers false without reading.
    if (!valid_) return false;
    unsigned char c = static_cast<unsigned char>(ch);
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
    int length = sequence_length(c, lower_, upper_);
    if (length == 0) {
      valid_ = false;
      return false;
    }
    pending_ = length - 1;
  }
  return valid_;
}

}  // namespace vm::probe
