#include "shell/media/mp4_index.h"

#include <array>
#include <string_view>

namespace vm::shell::media {

namespace {

std::uint64_t big_endian(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (const std::uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

bool printable(std::span<const std::uint8_t> type) {
  for (const std::uint8_t c : type)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

}  // namespace

bool index_after_media(std::uint64_t size, const ReadAt& read) {
  // A real file's top level is a handful of boxes ("ftyp", "free", "mdat",
  // "moov", "udta", ...); past this many the file is not what it seems.
  constexpr int kMostBoxes = 64;
  std::uint64_t offset = 0;
  for (int box = 0; box < kMostBoxes && offset < size; ++box) {
    std::array<std::uint8_t, 16> header{};
    const std::size_t got = read(offset, header);
    if (got < 8) return false;
    const std::span<const std::uint8_t> bytes(header.data(), got);
    const std::string_view type(reinterpret_cast<const char*>(header.data() + 4), 4);
    if (!printable(bytes.subspan(4, 4))) return false;
    std::uint64_t length = big_endian(bytes.subspan(0, 4));
    std::uint64_t header_length = 8;
    if (length == 1) {  // a 64-bit size follows the type
      if (got < 16) return false;
      length = big_endian(bytes.subspan(8, 8));
      header_length = 16;
    } else if (length == 0) {  // the box runs to the file's end
      length = size - offset;
    }
    if (length < header_length || length > size - offset) return false;
    if (type == "moov") return false;
    if (type == "mdat") return true;
    offset += length;
  }
  return false;
}

}  // namespace vm::shell::media
