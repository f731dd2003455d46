// libFuzzer target: the media server's request rules and the app:// path rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/assets/asset_server.h"
#include "shell/media/media_request.h"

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
  if (auto decoded = vm::shell::assets::percent_decode(text)) {
    if (decoded.value().find('\0') != std::string::npos) std::abort();
  }
  return 0;
}
