/*
 * Holds the rules the media server applies before touching a socket. A request path goes through
 * `file_path_for`, which checks the token and decodes the path, and then through `check_scope`.
 * The Range header goes through `parse_range`. The answer and the file's layout then choose a
 * `Pace` and whether a length is announced. While streaming, `pace_delay_ms` is asked before each
 * chunk how long to wait.
 */
#include "shell/media/media_request.h"

#include <climits>
#include <cstdlib>

#include <array>
#include <charconv>
#include <utility>

#include "core/utf8.h"
#include "shell/assets/asset_server.h"
#include "shell/capabilities/glob.h"

namespace vm::shell::media {

namespace {

// Accepts only a complete run of decimal digits. Empty text, a sign, spaces, trailing characters
// or a value beyond 64 bits all give nullopt.
std::optional<std::uint64_t> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::uint64_t whole_ms_until(std::uint64_t due_us, std::uint64_t elapsed_us) {
  // Rounds up: due 1500 µs at elapsed 0 gives (1500 + 999) / 1000 = 2 ms. A due time already
  // reached gives 0.
  return due_us <= elapsed_us ? 0 : (due_us - elapsed_us + 999) / 1000;
}

// A file the demuxer reads from its start through to its index: see `pace_for`.
bool read_through(std::uint64_t size, bool index_after_media) { return size <= kReadThroughBytes && index_after_media; }

}  // namespace

std::uint64_t pace_delay_ms(const Pace& pace, std::uint64_t sent, std::uint64_t elapsed_us) {
  // `sent` counts from the response's first byte, so a burst of `size` never waits.
  if (sent < pace.burst) return 0;
  if (elapsed_us < pace.pause_us) return whole_ms_until(pace.pause_us, elapsed_us);
  // A zero rate means no limit once the pause is over, and it also keeps the divisions below from
  // dividing by zero.
  if (pace.bytes_per_second == 0) return 0;
  // The time at which `sent` bytes are due, in microseconds, rounded up to a
  // whole millisecond so a wait never ends before the bytes are allowed.
  const std::uint64_t beyond = sent - pace.burst;
  // Splitting into whole seconds and a remainder keeps the products small. With a 2 MiB burst, 16
  // MiB/s and no pause, sent = 3 MiB gives beyond = 1 MiB, 0 whole seconds plus 62500 µs, so at
  // elapsed 0 the wait is 63 ms.
  const std::uint64_t due_us = pace.pause_us + beyond / pace.bytes_per_second * 1'000'000 +
                               (beyond % pace.bytes_per_second) * 1'000'000 / pace.bytes_per_second;
  return whole_ms_until(due_us, elapsed_us);
}

Reader reader_for_query(std::string_view query) {
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view parameter = query.substr(0, amp);
    // Only an exact "still" or "still=..." parameter counts; "stills" or "xstill" do not.
    if (parameter == "still" || parameter.starts_with("still=")) return Reader::Still;
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return Reader::Player;
}

Pace pace_for(std::uint64_t first, std::uint64_t size, Reader reader, bool index_after_media) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  constexpr std::uint64_t kRate = 16 * kMiB;
  constexpr std::uint64_t kStillPauseUs = 400'000;
  // The burst is the whole file, so nothing waits. For example, a 3 MiB clip read from byte 0 with
  // its index last goes out at once.
  if (first == 0 && read_through(size, index_after_media)) return {size, kRate};
  // A file of up to 4 MiB gets a 1 MiB burst and a larger one 2 MiB. Either then waits until 400
  // ms after the start.
  if (reader == Reader::Still) return {size <= kReadThroughBytes ? kMiB : 2 * kMiB, kRate, kStillPauseUs};
  return {2 * kMiB, kRate};
}

bool announces_length(RangeAnswer answer, std::uint64_t size, std::string_view media_type, bool index_after_media) {
  // Only a Whole answer drops the length. A Range request for the same 3 MiB mp4 is Partial and
  // keeps it, and an empty file always keeps it.
  const bool read_through_video = answer == RangeAnswer::Whole && size > 0 && read_through(size, index_after_media) &&
                                  media_type.starts_with("video/");
  return !read_through_video;
}

RangeResult parse_range(std::optional<std::string_view> header, std::uint64_t size) {
  // For an empty file the range is 0..0, which the server ignores because it sets position and end
  // to 0.
  RangeResult whole{RangeAnswer::Whole, {0, size == 0 ? 0 : size - 1}};
  if (!header) return whole;
  std::string_view spec = *header;
  while (!spec.empty() && spec.front() == ' ') spec.remove_prefix(1);
  if (!spec.starts_with("bytes=")) return whole;
  spec.remove_prefix(6);
  while (!spec.empty() && (spec.back() == ' ')) spec.remove_suffix(1);
  // A list of ranges is served whole rather than as several parts.
  if (spec.find(',') != std::string_view::npos) return whole;
  const std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view first_text = spec.substr(0, dash);
  const std::string_view last_text = spec.substr(dash + 1);

  // "bytes=-500" on 2000 bytes gives 1500..1999. A suffix longer than the file gives the whole
  // file, still as Partial.
  if (first_text.empty()) {  // the last N bytes
    const auto suffix = number(last_text);
    if (!suffix) return whole;
    if (*suffix == 0 || size == 0) return {RangeAnswer::Unsatisfiable, {}};
    const std::uint64_t length = *suffix < size ? *suffix : size;
    return {RangeAnswer::Partial, {size - length, size - 1}};
  }
  const auto first = number(first_text);
  if (!first) return whole;
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!last_text.empty()) {
    const auto given = number(last_text);
    // An end before the start counts as malformed. An end past the file is clamped:
    // "bytes=100-99999" on 1000 bytes gives 100..999.
    if (!given || *given < *first) return whole;
    if (*given < last) last = *given;
  }
  // For an empty file any first byte, even 0, is unsatisfiable.
  if (*first >= size) return {RangeAnswer::Unsatisfiable, {}};
  return {RangeAnswer::Partial, {*first, last}};
}

bool same_secret(std::string_view a, std::string_view b) {
  // A length mismatch returns at once, so only equal-length contents are compared in constant
  // time.
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The OR of the XORs gathers any difference without branching on where it is.
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

Result<std::string, Refusal> file_path_for(std::string_view request_path, std::string_view token) {
  if (!request_path.starts_with('/')) return Err{Refusal{403, "forbidden"}};
  std::string_view rest = request_path.substr(1);
  const std::size_t slash = rest.find('/');
  const std::string_view given = rest.substr(0, slash);
  // "/<token>" with nothing after it is refused as well. The slash after the token is kept, so the
  // decoded path starts with '/'.
  if (!same_secret(given, token) || slash == std::string_view::npos) return Err{Refusal{403, "forbidden"}};
  auto decoded = assets::percent_decode(rest.substr(slash));
  if (!decoded) return Err{Refusal{400, decoded.error()}};
  return name_bytes(decoded.value());
}

Result<void, Refusal> check_scope(std::string_view scope, const std::string& path) {
  char real[PATH_MAX];
  // If realpath fails, for example for a missing file, the path as given is matched instead.
  const bool resolved = ::realpath(path.c_str(), real) != nullptr;
  if (!glob_match(scope, resolved ? std::string_view(real) : std::string_view(path))) {
    return Err{Refusal{403, "outside the asset scope"}};
  }
  return {};
}

std::string_view media_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
      {".mp4", "video/mp4"},
      {".m4v", "video/mp4"},
      {".mov", "video/quicktime"},
      {".webm", "video/webm"},
      {".mkv", "video/x-matroska"},
      {".ogv", "video/ogg"},
      {".avi", "video/x-msvideo"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".png", "image/png"},
      {".webp", "image/webp"},
      {".gif", "image/gif"},
  }};
  // Only the last 8 characters are lowercased, which is enough for the longest suffix, so
  // "CLIP.MP4" matches ".mp4".
  std::string lower(path.substr(path.size() > 8 ? path.size() - 8 : 0));
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  for (const auto& [suffix, type] : kTypes) {
    if (std::string_view(lower).ends_with(suffix)) return type;
  }
  return assets::mime_type_for(path);
}

}  // namespace vm::shell::media
