// libFuzzer target: the media server's request rules, its look at where an
// MP4 keeps its index, and the app:// path rules.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets/asset_server.h"
#include "shell/media/media_request.h"
#include "shell/media/mp4_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string token = "0123456789abcdef0123456789abcdef";
  if (auto path = vm::shell::media::file_path_for(text, token)) {
    if (path.value().find('\0') != std::string::npos) std::abort();
  }
  for (const std::uint64_t file_size : {0ull, 1ull, 1000ull}) {
    const auto range = vm::shell::media::parse_range(text, file_size);
    if (range.answer != vm::shell::media::RangeAnswer::Unsatisfiable && file_size > 0 &&
        (range.range.first > range.range.last || range.range.last >= file_size)) {
      std::abort();
    }
  }
  // The input as a whole file: every read stays inside it, and a clip read
  // with its index first is read whole.
  const vm::shell::media::ReadAt input = [&](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
    if (offset >= size) return 0;
    const std::size_t n = std::min<std::size_t>(into.size(), size - offset);
    std::memcpy(into.data(), data + offset, n);
    return n;
  };
  vm::shell::media::index_after_media(size, input);
  if (const auto clip = vm::shell::media::IndexFirstClip::of(size, input)) {
    std::vector<std::uint8_t> moved(clip->size());
    if (clip->read(0, moved, input) != moved.size()) std::abort();
  }
  if (auto decoded = vm::shell::assets::percent_decode(text)) {
    if (decoded.value().find('\0') != std::string::npos) std::abort();
  }
  return 0;
}
