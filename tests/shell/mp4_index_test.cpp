// Where an MP4 file keeps its index, from its top-level box headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/media/mp4_index.h"

namespace {

using vm::shell::media::index_after_media;

using Bytes = std::vector<std::uint8_t>;

void put_big_endian(Bytes& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A box of `body` bytes; `large` writes its size in the 64-bit form.
Bytes box(const std::string& type, std::uint64_t body, bool large = false) {
  Bytes out;
  put_big_endian(out, large ? 1 : body + 8, 4);
  out.insert(out.end(), type.begin(), type.end());
  if (large) put_big_endian(out, body + 16, 8);
  out.resize(out.size() + body, 0);
  return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

bool check(const Bytes& file, std::uint64_t size) {
  return index_after_media(size, [&](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
    if (offset >= file.size()) return 0;
    const std::size_t n = std::min<std::size_t>(into.size(), file.size() - offset);
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), n, into.begin());
    return n;
  });
}

TEST(Mp4Index, FromTheTopLevelBoxes) {
  Bytes size_zero_mdat = join({box("ftyp", 16), box("mdat", 100)});
  size_zero_mdat[24 + 3] = 0;  // "mdat" runs to the file's end
  Bytes bad_size = join({box("ftyp", 16), box("mdat", 100), box("moov", 40)});
  bad_size[3] = 4;  // smaller than its own header
  Bytes not_text = join({box("ftyp", 16), box("mdat", 100)});
  not_text[24 + 4] = 0x01;
  const Bytes whole = join({box("ftyp", 24), box("mdat", 5000), box("moov", 900)});
  const Bytes cut_short(whole.begin(), whole.begin() + 3000);  // the media box claims more than the file holds
  const Bytes ebml = {0x1a, 0x45, 0xdf, 0xa3, 0x9f, 0x42, 0x86, 0x81, 0x01, 0x42, 0xf7, 0x81};
  struct Case {
    const char* what;
    Bytes file;
    bool after;
  };
  const Case cases[] = {
      {"ffmpeg's layout: media, then index",
       join({box("ftyp", 24), box("free", 0), box("mdat", 5000), box("moov", 900)}), true},
      {"a fast-start file: index first", join({box("ftyp", 24), box("moov", 900), box("mdat", 5000)}), false},
      {"a 64-bit media box before the index", join({box("ftyp", 24), box("mdat", 5000, true), box("moov", 900)}), true},
      {"old QuickTime: media data first", join({box("mdat", 5000), box("moov", 900)}), true},
      {"media data to the end, no index", size_zero_mdat, true},
      {"a box smaller than its header", bad_size, false},
      {"a clip cut short in its media data", cut_short, false},
      {"a box type that is not text", not_text, false},
      {"Matroska or WebM", join({ebml, Bytes(5000, 0)}), false},
      {"text", Bytes(5000, 'a'), false},
      {"a file shorter than a header", Bytes{0, 0, 0}, false},
      {"an empty file", Bytes{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(check(c.file, c.file.size()), c.after);
  }
}

TEST(Mp4Index, AReadThatFailsKnowsNothing) {
  EXPECT_FALSE(index_after_media(1000, [](std::uint64_t, std::span<std::uint8_t>) { return std::size_t{0}; }));
}

}  // namespace
