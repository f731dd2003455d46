#include <gtest/gtest.h>

#include <string>

#include "core/utf8.h"

namespace vm {
namespace {

const std::string r = "\xEF\xBF\xBD";

// Each ill-formed sequence is replaced by one U+FFFD, the sequence being its
// maximal subpart: what TextDecoder in the page gives for the same bytes.
TEST(Utf8, ReplacesEachMaximalSubpartOnce) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xE2\x80\xA8", "\xE2\x80\xA8"},
      {"\xF0\x9F\x8E\xAC", "\xF0\x9F\x8E\xAC"},
      {"\x80", r},
      {"\xC0\xAF", r + r},          // overlong: no lead byte at all
      {"\xE0\x80\xAF", r + r + r},  // overlong three-byte form
      {"\xED\xA0\x80", r + r + r},  // surrogate
      {"\xE2\x82", r},              // cut short: one subpart
      {"end\xE2\x80", "end" + r},
      {"\xF0\x9F\x8E", r},
      {"\xF0\x9F\x8Ex", r + "x"},
      {"\xF0\x9F\xC3\xA9", r + "\xC3\xA9"},  // a new lead ends the subpart
      {"\xF4\x90\x80\x80", r + r + r + r},   // above U+10FFFF
      {"\xF5\x80", r + r},
      {"a\xFF\xFE"
       "b",
       "a" + r + r + "b"},
      {std::string("nul\0in", 6), std::string("nul\0in", 6)},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
  EXPECT_EQ(decode_text_file("\xEF\xBB\xBF"
                             "a"),
            "a");
  EXPECT_EQ(decode_text_file("\xEF\xBB"), r) << "half a mark is not a mark";
}

TEST(Utf8, DecodesCharactersAndReportsSubpartSizes) {
  EXPECT_EQ(decode_utf8("\xF0\x9F\x8E\xAC", 0).code, U'\U0001F3AC');
  EXPECT_EQ(decode_utf8("\xF0\x9F\x8E\xAC", 0).size, 4u);
  EXPECT_EQ(decode_utf8("\xF0\x9F\x8E", 0).size, 3u);
  EXPECT_FALSE(decode_utf8("\xF0\x9F\x8E", 0).valid);
  EXPECT_EQ(decode_utf8("\xE0\x80", 0).size, 1u);
  std::string out;
  append_utf8(out, U'\U0001F3AC');
  append_utf8(out, U'é');
  EXPECT_EQ(out, "\xF0\x9F\x8E\xAC\xC3\xA9");
}

TEST(Utf8, ValidatorFollowsPiecesAcrossBoundaries) {
  Utf8Validator split;
  EXPECT_TRUE(split.feed("caf\xC3"));
  EXPECT_FALSE(split.finish());
  EXPECT_TRUE(split.feed("\xA9"));
  EXPECT_TRUE(split.finish());
  Utf8Validator bad;
  EXPECT_FALSE(bad.feed("\xED\xA0\x80"));
  EXPECT_FALSE(bad.finish());
}

}  // namespace
}  // namespace vm
