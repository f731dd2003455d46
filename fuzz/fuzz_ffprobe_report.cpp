// libFuzzer target: reading ffprobe's JSON report.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "probe/ffprobe_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto report = vm::probe::parse_report(std::string_view(reinterpret_cast<const char*>(data), size));
  // Unparseable input is an expected outcome. Only a parsed report goes on to conversion and
  // serialization, so those stages see only output of parse_report.
  if (!report) return 0;
  if (auto result = vm::probe::probe_result_from_report(report.value())) {
    (void)vm::probe::serialize_probe_result(result.value());
  }
  (void)vm::probe::serialize_audio_tracks(vm::probe::audio_tracks_from_report(report.value()));
  return 0;
}
