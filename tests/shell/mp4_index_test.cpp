// Where an MP4 file keeps its index, from its box headers, and the same clip
// read with its index first: hand-made box layouts and an ffmpeg-made clip.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "shell/media/mp4_index.h"

namespace {

using vm::shell::media::index_after_media;
using vm::shell::media::IndexFirstClip;
using vm::shell::media::ReadAt;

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

// A box holding `body`.
Bytes box(const std::string& type, const Bytes& body) {
  Bytes out;
  put_big_endian(out, body.size() + 8, 4);
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

ReadAt reader_of(const Bytes& file) {
  return [&file](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
    if (offset >= file.size()) return 0;
    const std::size_t n = std::min<std::size_t>(into.size(), file.size() - offset);
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), n, into.begin());
    return n;
  };
}

bool check(const Bytes& file, std::uint64_t size) { return index_after_media(size, reader_of(file)); }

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

// A chunk-offset table: "stco" (32-bit) or "co64".
Bytes chunk_offsets(const std::string& type, const std::vector<std::uint64_t>& offsets) {
  Bytes body(4, 0);  // version and flags
  put_big_endian(body, offsets.size(), 4);
  for (const std::uint64_t offset : offsets) put_big_endian(body, offset, type == "stco" ? 4 : 8);
  return box(type, body);
}

std::vector<std::uint64_t> offsets_in(const Bytes& table, bool wide) {
  std::vector<std::uint64_t> out;
  const std::size_t width = wide ? 8 : 4;
  const std::size_t count =
      std::size_t{table[12]} << 24 | std::size_t{table[13]} << 16 | std::size_t{table[14]} << 8 | table[15];
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t value = 0;
    for (std::size_t b = 0; b < width; ++b) value = value << 8 | table[16 + i * width + b];
    out.push_back(value);
  }
  return out;
}

Bytes read_all(const IndexFirstClip& clip, const Bytes& file) {
  Bytes out(clip.size());
  EXPECT_EQ(clip.read(0, out, reader_of(file)), out.size());
  return out;
}

// A track whose sample table points at `offsets` through `table`, with a
// sample description box beside it that is copied as it is.
Bytes track(const Bytes& table) {
  return box("trak",
             join({box("tkhd", 84),
                   box("mdia", join({box("mdhd", 24), box("minf", box("stbl", join({box("stsd", 40), table})))}))}));
}

// ffmpeg's layout: "ftyp", "free", the media data (each byte its offset's
// low byte), then the index with one 32-bit and one 64-bit chunk table, and a
// box after it.
struct Made {
  Bytes file;
  std::vector<std::uint64_t> offsets;  // into the media data
  std::size_t index_length = 0;
};

Made made_clip(std::initializer_list<Bytes> index_extra = {}) {
  const Bytes head = join({box("ftyp", 24), box("free", 0)});
  const std::size_t media_at = head.size();
  Bytes media(5000);
  for (std::size_t i = 0; i < media.size(); ++i) media[i] = static_cast<std::uint8_t>((media_at + 8 + i) * 7);
  const std::vector<std::uint64_t> offsets = {media_at + 8, media_at + 8 + 1234, media_at + 8 + 4000};
  Bytes index_body =
      join({box("mvhd", 100), track(chunk_offsets("stco", offsets)), track(chunk_offsets("co64", offsets))});
  for (const Bytes& extra : index_extra) index_body.insert(index_body.end(), extra.begin(), extra.end());
  const Bytes index = box("moov", index_body);
  return {join({head, box("mdat", media), index, box("udta", 16)}), offsets, index.size()};
}

TEST(Mp4Index, TheIndexReadFirstPointsAtTheSameBytes) {
  const Made made = made_clip();
  const auto clip = IndexFirstClip::of(made.file.size(), reader_of(made.file));
  ASSERT_TRUE(clip.has_value());
  EXPECT_EQ(clip->size(), made.file.size());
  const Bytes moved = read_all(*clip, made.file);
  // "ftyp" and "free", the index, the media data, the box after the index.
  const std::size_t media_at = 32 + 8;
  const Bytes head(made.file.begin(), made.file.begin() + media_at);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), moved.begin()));
  EXPECT_EQ(std::string(moved.begin() + media_at + 4, moved.begin() + media_at + 8), "moov");
  const std::size_t media_length = 5008;
  EXPECT_TRUE(std::equal(made.file.begin() + media_at, made.file.begin() + media_at + media_length,
                         moved.begin() + media_at + made.index_length));
  EXPECT_TRUE(std::equal(made.file.end() - 24, made.file.end(), moved.end() - 24));

  // Both tables point at the same bytes as before, now after the index.
  const Bytes index(moved.begin() + media_at, moved.begin() + media_at + made.index_length);
  for (const std::string type : {"stco", "co64"}) {
    SCOPED_TRACE(type);
    const auto at = std::search(index.begin(), index.end(), type.begin(), type.end()) - 4;
    const Bytes table(at, index.end());
    const std::vector<std::uint64_t> now = offsets_in(table, type == "co64");
    ASSERT_EQ(now.size(), made.offsets.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
      EXPECT_EQ(now[i], made.offsets[i] + made.index_length);
      EXPECT_TRUE(std::equal(made.file.begin() + static_cast<std::ptrdiff_t>(made.offsets[i]),
                             made.file.begin() + static_cast<std::ptrdiff_t>(made.offsets[i]) + 16,
                             moved.begin() + static_cast<std::ptrdiff_t>(now[i])));
    }
  }
  // The media server reads it in parts of any size from anywhere.
  for (const std::size_t part : {1u, 7u, 333u, 4096u}) {
    for (std::size_t offset = 0; offset < moved.size(); offset += part * 3 + 1) {
      Bytes got(std::min(part, moved.size() - offset));
      ASSERT_EQ(clip->read(offset, got, reader_of(made.file)), got.size());
      ASSERT_TRUE(std::equal(got.begin(), got.end(), moved.begin() + static_cast<std::ptrdiff_t>(offset)))
          << "at " << offset;
    }
  }
  Bytes past(10);
  EXPECT_EQ(clip->read(moved.size(), past, reader_of(made.file)), 0u);
}

TEST(Mp4Index, NoIndexFirstReadingOfAFileItCouldBreak) {
  const Made plain = made_clip();
  Bytes index_first = join({box("ftyp", 24), box("moov", box("mvhd", 100)), box("mdat", 500)});
  Bytes two_indexes = plain.file;
  const Bytes second = box("moov", box("mvhd", 100));
  two_indexes.insert(two_indexes.end(), second.begin(), second.end());
  Bytes to_the_end = join({box("ftyp", 24), box("mdat", 500), box("moov", box("mvhd", 100))});
  std::fill_n(to_the_end.end() - 116, 4, 0);  // the index's size field
  Bytes overrun = plain.file;
  const std::string stco = "stco";
  const auto table = std::search(overrun.begin(), overrun.end(), stco.begin(), stco.end());
  *(table + 11) = 200;  // more entries than the table holds
  struct Case {
    const char* what;
    Bytes file;
  };
  const Case cases[] = {
      {"its index first", index_first},
      {"fragments", made_clip({box("mvex", 24)}).file},
      {"a compressed index", made_clip({box("cmov", 24)}).file},
      {"sample data placed by offsets of its own", made_clip({track(box("saio", 16))}).file},
      {"two indexes", two_indexes},
      {"an index whose size says it runs to the end", to_the_end},
      {"an index larger than 4 MiB",
       join({box("ftyp", 24), box("mdat", 500), box("moov", box("free", 4 * 1024 * 1024))})},
      {"a chunk table longer than its box", overrun},
      {"not an MP4", Bytes(5000, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(IndexFirstClip::of(c.file.size(), reader_of(c.file)).has_value());
  }
}

// An index of boxes nested inside each other far deeper than any real one,
// read where the media server reads it: on a thread's stack.
TEST(Mp4Index, BoxesNestedWithoutEndGoNoDeeperThanASampleTable) {
  constexpr std::size_t kLevels = 200'000;
  const Bytes head = join({box("ftyp", 24), box("mdat", 100)});
  Bytes file = head;
  const std::size_t index_length = 8 * (kLevels + 1);
  for (std::size_t level = 0; level <= kLevels; ++level) {
    put_big_endian(file, index_length - 8 * level, 4);
    const std::string type = level == 0 ? "moov" : "trak";
    file.insert(file.end(), type.begin(), type.end());
  }
  const auto clip = IndexFirstClip::of(file.size(), reader_of(file));
  ASSERT_TRUE(clip.has_value());
  EXPECT_EQ(read_all(*clip, file).size(), file.size());
}

std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    ::pclose(pipe);
  }
  return out;
}

// An ffmpeg-made clip, its index at the end as ffmpeg writes it, read with
// its index first: ffmpeg decodes the same frames from it.
TEST(Mp4Index, AnFfmpegClipReadIndexFirstDecodesToTheSameFrames) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vm-mp4-index-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string source = (dir / "clip.mp4").string(), moved_path = (dir / "moved.mp4").string();
  run("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
      "sine=duration=2 -c:v libx264 -pix_fmt yuv420p -g 10 -c:a aac -shortest '" +
      source + "'");
  std::ifstream in(source, std::ios::binary);
  const Bytes file{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GT(file.size(), 10'000u);
  ASSERT_TRUE(index_after_media(file.size(), reader_of(file)));
  const auto clip = IndexFirstClip::of(file.size(), reader_of(file));
  ASSERT_TRUE(clip.has_value());
  const Bytes moved = read_all(*clip, file);
  std::ofstream(moved_path, std::ios::binary)
      .write(reinterpret_cast<const char*>(moved.data()), static_cast<std::streamsize>(moved.size()));
  EXPECT_FALSE(index_after_media(moved.size(), reader_of(moved)));
  const auto frames = [](const std::string& path) {
    return run("ffmpeg -v error -i '" + path + "' -map 0 -f framemd5 - | grep -v '^#'");
  };
  const std::string expected = frames(source);
  EXPECT_GT(std::count(expected.begin(), expected.end(), '\n'), 100);  // 50 frames and the audio's packets
  EXPECT_EQ(frames(moved_path), expected);
  std::filesystem::remove_all(dir);
}

}  // namespace
