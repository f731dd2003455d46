#include <gtest/gtest.h>

#include <cstdint>
#include <random>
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

// The escape character of byte b, U+EF00 + b, as UTF-8.
std::string escape(unsigned char b) {
  std::string out;
  append_utf8(out, 0xEF00 + b);
  return out;
}

// A name's bytes and the text the page holds for them, both ways.
TEST(NameText, EscapesExactlyTheBytesThatAreNotPlainText) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"", ""},
      {"normal.mp4", "normal.mp4"},
      {"caf\xC3\xA9.mp4", "caf\xC3\xA9.mp4"},  // valid UTF-8 unchanged
      {"\xF0\x9F\x8E\xAC/\xE2\x80\xA8", "\xF0\x9F\x8E\xAC/\xE2\x80\xA8"},
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                // U+FFFD itself is a plain character
      {"\xEE\xBD\xBF", "\xEE\xBD\xBF"},                // U+EF7F, just below the escapes
      {"\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},        // U+10000
      {"caf\xE9.mp4", "caf" + escape(0xE9) + ".mp4"},  // Latin-1
      {"caf\xE8.mp4", "caf" + escape(0xE8) + ".mp4"},
      {"/old/d\xE9j\xE0/x", "/old/d" + escape(0xE9) + "j" + escape(0xE0) + "/x"},
      {"\x80", escape(0x80)},
      {"\xFF\xFE", escape(0xFF) + escape(0xFE)},
      {"\xE2\x82", escape(0xE2) + escape(0x82)},  // cut short: every byte, not one U+FFFD
      {"\xE2\x82.", escape(0xE2) + escape(0x82) + "."},
      {"\xC0\xAF", escape(0xC0) + escape(0xAF)},                     // overlong
      {"\xED\xA0\x80", escape(0xED) + escape(0xA0) + escape(0x80)},  // surrogate
      {"\xF4\x90\x80\x80", escape(0xF4) + escape(0x90) + escape(0x80) + escape(0x80)},
      {"\xF0\x9F\xC3\xA9", escape(0xF0) + escape(0x9F) + "\xC3\xA9"},
      // Characters that read as escapes are escaped themselves, byte by byte.
      {"\xEE\xBE\x80", escape(0xEE) + escape(0xBE) + escape(0x80)},  // U+EF80
      {"\xEE\xBF\xA9", escape(0xEE) + escape(0xBF) + escape(0xA9)},  // U+EFE9, the escape of 0xE9
      {"\xEE\xBF\xBF", escape(0xEE) + escape(0xBF) + escape(0xBF)},  // U+EFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(name_text(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(name_bytes(c.text), c.bytes) << c.bytes;
  }
  EXPECT_EQ(escape(0xE9), "\xEE\xBF\xA9");
  EXPECT_EQ(escape(0x80), "\xEE\xBE\x80");
}

TEST(NameText, TextThatHoldsNoEscapesIsItsOwnBytes) {
  // What the page may send: plain text, U+FFFD, private-use characters
  // beside the escapes, and text that is not valid (copied as it is).
  for (const std::string text :
       {"/media/clips/a b.mp4", "\xEF\xBF\xBD.mp4", "\xEE\xBD\xBF\xEF\x80\x80", "\xC3\xA9t\xC3\xA9", "raw\xE9"}) {
    EXPECT_EQ(name_bytes(text), text);
  }
  // Escapes become their bytes wherever they stand.
  EXPECT_EQ(name_bytes("/a/" + escape(0xC3) + escape(0xA9)), "/a/\xC3\xA9");
  EXPECT_EQ(name_bytes(escape(0x80) + "\xC3\xA9" + escape(0xFF)), "\x80\xC3\xA9\xFF");
}

// A byte string of random length whose bytes lean towards the ones that make
// and break UTF-8 sequences and the escapes' own encoding.
std::string random_bytes(std::mt19937& random) {
  static constexpr unsigned char kTricky[] = {'/',  '.',  'a',  0x00, 0x7F, 0x80, 0x9F, 0xA0, 0xBD, 0xBE, 0xBF,
                                              0xC2, 0xC3, 0xDF, 0xE0, 0xE2, 0xED, 0xEE, 0xEF, 0xF0, 0xF4, 0xFF};
  std::uniform_int_distribution<int> length(0, 24);
  std::uniform_int_distribution<int> any(0, 255);
  std::uniform_int_distribution<int> tricky(0, sizeof kTricky - 1);
  std::bernoulli_distribution pick_tricky(0.6);
  std::string bytes(static_cast<std::size_t>(length(random)), '\0');
  for (char& b : bytes) b = static_cast<char>(pick_tricky(random) ? kTricky[tricky(random)] : any(random));
  return bytes;
}

bool is_valid_utf8(const std::string& text) {
  Utf8Validator validator;
  return validator.feed(text) && validator.finish();
}

TEST(NameText, EveryByteStringComesBackAndEveryTextIsValid) {
  std::mt19937 random(20261217);
  for (int i = 0; i < 200000; ++i) {
    const std::string bytes = random_bytes(random);
    const std::string text = name_text(bytes);
    ASSERT_TRUE(is_valid_utf8(text)) << testing::PrintToString(bytes);
    ASSERT_EQ(name_bytes(text), bytes) << testing::PrintToString(bytes);
    // The escape leaves every ASCII byte where it was: the same "/", "." and
    // NUL, in the same order, so a path keeps its folders.
    std::string ascii_in;
    std::string ascii_out;
    for (const char c : bytes)
      if (static_cast<unsigned char>(c) < 0x80) ascii_in.push_back(c);
    for (const char c : text)
      if (static_cast<unsigned char>(c) < 0x80) ascii_out.push_back(c);
    ASSERT_EQ(ascii_out, ascii_in) << testing::PrintToString(bytes);
    if (is_valid_utf8(bytes) && name_text(bytes) == bytes) {
      ASSERT_EQ(name_bytes(bytes), bytes);
    }
  }
}

TEST(NameText, ValidTextWithoutEscapeCharactersIsUnchangedBothWays) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> code(1, 0x10FFFF);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (int n = 0; n < 6; ++n) {
      char32_t c = code(random);
      if ((c >= 0xD800 && c <= 0xDFFF) || (c >= kNameEscapeFirst && c <= kNameEscapeLast)) c = 0xE9;
      append_utf8(text, c);
    }
    ASSERT_EQ(name_text(text), text);
    ASSERT_EQ(name_bytes(text), text);
  }
}

}  // namespace
}  // namespace vm
