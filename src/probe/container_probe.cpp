/*
 * Maps a path's lower-cased extension to one of three readers (MP4, Matroska, or the audio readers
 * with an AudioKind) and turns the reader's answer into a ProbeResult of duration, frame size and
 * bitrate. probe_container_file zeroes the byte count, picks the branch with dispatch_for, and
 * opens the file through probe_file or probe_audio. Once the file is open, those pass back the
 * source's bytes read whether the read succeeds or fails. Durations come from whole milliseconds
 * or nanoseconds, split into whole seconds and a remainder before the conversion to double;
 * bitrates divide the file's size in bits by those seconds.
 */
#include "probe/container_probe.h"

#include <limits>

#include "core/path_ops.h"
#include "probe/audio_reader.h"
#include "probe/matroska_reader.h"
#include "probe/media_file.h"
#include "probe/mp4_reader.h"

namespace vm::probe {

namespace {

enum class Branch { kMp4, kMatroska, kAudio, kNone };

// The reader chosen for an extension; `audio` matters only when `branch` is kAudio.
struct Dispatch {
  Branch branch = Branch::kNone;
  AudioKind audio = AudioKind::kMpeg;
};

// Matching is exact on the already lower-cased extension; an unknown or empty one gives the
// default Dispatch, whose branch is kNone.
Dispatch dispatch_for(const std::string& extension) {
  if (extension == "mp4" || extension == "m4v" || extension == "mov") return {Branch::kMp4};
  if (extension == "mkv" || extension == "webm") return {Branch::kMatroska};
  if (extension == "mp3") return {Branch::kAudio, AudioKind::kMpeg};
  if (extension == "m4a") return {Branch::kAudio, AudioKind::kMp4};
  if (extension == "wav") return {Branch::kAudio, AudioKind::kWav};
  if (extension == "ogg") return {Branch::kAudio, AudioKind::kVorbis};
  if (extension == "flac") return {Branch::kAudio, AudioKind::kFlac};
  if (extension == "opus") return {Branch::kAudio, AudioKind::kOpus};
  return {};
}

// The bitrate over the whole file, its fraction dropped, saturated.
std::uint64_t file_bitrate(std::uint64_t length, double seconds) {
  // Example: a 1,000,000-byte file lasting 2.5 s gives 8,000,000 / 2.5 = 3,200,000 bits per
  // second. Both callers pass only seconds above zero.
  return saturating_u64(static_cast<double>(length) * 8.0 / seconds);
}

Result<ProbeResult> probe_audio(const std::string& path, AudioKind kind, std::uint64_t* bytes_read) {
  auto source = open_media_source(path);
  // An open failure here gets the generic text, whereas probe_file uses open_failure_text.
  if (!source) return fail("failed to parse file");
  auto properties = read_audio(source.value(), kind);
  // The count is stored before the failure check, so a failed parse still reports the bytes it
  // read.
  if (bytes_read) *bytes_read = source.value().bytes_read();
  if (!properties) return fail(audio_failure_text(kind, properties.error()));
  const AudioProperties& p = properties.value();
  ProbeResult result;
  // Whole seconds and the remainder are converted apart: 2,345 ms gives 2 + 345,000,000 / 1e9 =
  // 2.345.
  result.duration = static_cast<double>(p.millis / 1000) + static_cast<double>((p.millis % 1000) * 1000000) / 1e9;
  // Kilobits per second to bits per second, widened to 64 bits first so the product cannot wrap.
  if (p.overall_kbps) result.bitrate = std::uint64_t{*p.overall_kbps} * 1000;
  return result;
}

// The open-and-count step shared by the MP4 and Matroska readers; the result of `probe` is passed
// back unchanged.
template <class Probe>
Result<ProbeResult> probe_file(const std::string& path, std::uint64_t* bytes_read, Probe probe) {
  auto source = open_media_source(path);
  if (!source) return fail(open_failure_text(source.error()));
  auto result = probe(source.value());
  if (bytes_read) *bytes_read = source.value().bytes_read();
  return result;
}

}  // namespace

std::string media_extension(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "..") return {};
  const auto dot = name.rfind('.');
  // dot == 0 rejects a name such as ".mp4", which has nothing before its dot.
  if (dot == std::string_view::npos || dot == 0) return {};
  return to_lower_case(name.substr(dot + 1));
}

Result<ProbeResult> probe_mp4_source(ByteSource& source) {
  auto read = read_mp4_movie(source);
  if (!read) return Err{std::move(read).error()};
  const Mp4Movie& movie = read.value();
  // Checked before dividing: mul_div_saturating gives 0 for a zero divisor, which would pass
  // silently as an unknown duration instead of failing.
  if (movie.timescale == 0) return fail("movie header has a time scale of 0");
  // Whole milliseconds, rounded down; the product cannot wrap in 128 bits.
  const std::uint64_t millis = mul_div_saturating(movie.duration, 1000, movie.timescale);
  ProbeResult result;
  const double seconds = static_cast<double>(millis / 1000) + static_cast<double>((millis % 1000) * 1000000) / 1e9;
  // A zero duration leaves both duration and bitrate unset, so file_bitrate never divides by zero.
  if (seconds > 0) {
    result.duration = seconds;
    result.bitrate = file_bitrate(source.size(), seconds);
  }
  if (movie.frame) {
    result.width = movie.frame->width;
    result.height = movie.frame->height;
  }
  return result;
}

Result<ProbeResult> probe_matroska_source(ByteSource& source) {
  auto read = read_matroska(source);
  if (!read) return Err{std::move(read).error()};
  const MatroskaInfo& info = read.value();
  ProbeResult result;
  if (info.duration_ns) {
    const std::uint64_t n = *info.duration_ns;
    // Example: 90,500,000,000 ns gives 90 + 0.5 = 90.5 s. Unlike the MP4 path, a zero duration is
    // still stored; only the bitrate needs it above zero.
    const double seconds = static_cast<double>(n / 1000000000) + static_cast<double>(n % 1000000000) / 1000000000.0;
    result.duration = seconds;
    if (seconds > 0) result.bitrate = file_bitrate(source.size(), seconds);
  }
  if (info.video) {
    result.width = static_cast<std::uint32_t>(info.video->width);
    result.height = static_cast<std::uint32_t>(info.video->height);
  }
  return result;
}

Result<ProbeResult> probe_container_file(const std::string& path, std::uint64_t* bytes_read) {
  // Zeroed first so the count reads 0 for unsupported extensions and for files that fail to open.
  if (bytes_read) *bytes_read = 0;
  const std::string extension = media_extension(path);
  const Dispatch d = dispatch_for(extension);
  switch (d.branch) {
    case Branch::kMp4:
      return probe_file(path, bytes_read, [](ByteSource& s) { return probe_mp4_source(s); });
    case Branch::kMatroska:
      return probe_file(path, bytes_read, [](ByteSource& s) { return probe_matroska_source(s); });
    case Branch::kAudio:
      return probe_audio(path, d.audio, bytes_read);
    case Branch::kNone:
      break;
  }
  // The extension is quoted lower-cased, so "clip.AVI" reports ".avi", and a path without one
  // reports ".".
  return fail("unsupported container: ." + extension);
}

}  // namespace vm::probe
