// The pure rules of the local media server: which request is admitted, which
// file and which byte range it names. No sockets here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vm::shell::media {

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

enum class RangeAnswer { Whole, Partial, Unsatisfiable };

struct RangeResult {
  RangeAnswer answer = RangeAnswer::Whole;
  ByteRange range;
};

// A "Range" header against a file of `size` bytes. A missing, malformed or
// multi-range header serves the whole file; a range starting past the end is
// unsatisfiable.
RangeResult parse_range(std::optional<std::string_view> header, std::uint64_t size);

// How fast one response is streamed: `burst` bytes at once, then nothing
// more until `pause_us` after the response started, then `bytes_per_second`
// from that moment. WebKit's network process reads a response as fast as it
// arrives, and the media pipeline cancels an open-ended range only once it has
// what it needs; unpaced, a clip whose index sits at its end was read whole
// (for every range asked) before the cancel got through.
struct Pace {
  std::uint64_t burst = 0;
  std::uint64_t bytes_per_second = 0;
  std::uint64_t pause_us = 0;
};

// Milliseconds to wait before more bytes may go out, when `sent` bytes of the
// response have gone out `elapsed_us` microseconds after it started; 0 when
// it may go on now.
std::uint64_t pace_delay_ms(const Pace& pace, std::uint64_t sent, std::uint64_t elapsed_us);

// Who reads a file: a player of it (the hover preview), or a thumbnail grab,
// which needs the clip's index and the frames at one point and lets go as
// soon as it has drawn the still. A grab marks its address with the query
// parameter "still".
enum class Reader { Player, Still };

// The reader named by a request's query ("" when it has none).
Reader reader_for_query(std::string_view query);

// The largest file that GStreamer's MP4 demuxer reads from its start through
// to an index at its end rather than jumping there (it jumps only in larger
// files). `index_after_media` tells whether a file's index is at its end.
inline constexpr std::uint64_t kReadThroughBytes = 4 * 1024 * 1024;

// The pace of a response that starts at byte `first` of a file of `size`
// bytes: 2 MiB at once, then 16 MiB a second, enough for the frames around a
// seek and far ahead of playback (128 Mbit/s), while a range that the media
// pipeline cancels soon after stops short of the whole file. A read from the
// start of a file that the demuxer reads through (up to `kReadThroughBytes`,
// `index_after_media`) goes out whole at once: pacing it would only delay the
// clip's metadata.
//
// A grab's reads, but for such a read-through, wait after their burst until
// 400 ms after they started: a grab has its frame and lets go well before
// that, where the pace above went on sending the clip across three processes
// for nothing. Its burst in a small file (its seek to the still's time, or
// the start of a clip whose index comes first) is 1 MiB; larger files, which
// may be of a higher bitrate with larger key frames, keep 2 MiB. A grab that
// needs more (a large index, a key frame beyond the burst) gets it after the
// wait, at the rate above.
Pace pace_for(std::uint64_t first, std::uint64_t size, Reader reader, bool index_after_media);

// Whether a response tells its body's length. A whole video that the demuxer
// reads through (see `pace_for`) goes out without it, chunked: WebKit's media
// source stops a download whose queue outgrows a share of the length it was
// told and asks again from where its reader stands, and such a clip pushed
// whole at once outgrew it on every load, each new request sending most of
// the file again (about three times the file per thumbnail grab). Told no
// length, the source never stops the download; it still seeks by ranges,
// which tell the length with the part they answer. Every other response tells
// its length: without it the source cannot seek until the whole read has
// arrived, and a seek that comes sooner (a clip whose index is at its start,
// or that is not an MP4) never ends.
bool announces_length(RangeAnswer answer, std::uint64_t size, std::string_view media_type, bool index_after_media);

// Compares two texts in time that does not depend on where they differ.
bool same_secret(std::string_view a, std::string_view b);

struct Refusal {
  int status = 400;
  std::string reason;
};

// The file path named by a request path "/<token>/<percent-encoded path>",
// as the bytes the page's text of it stands for (name_bytes): 403 when the
// token is wrong, 400 for a malformed escape or a NUL byte.
Result<std::string, Refusal> file_path_for(std::string_view request_path, std::string_view token);

// 403 unless the file's real path (links and "." / ".." resolved) matches
// the glob `scope`. A path that does not resolve is checked as it is.
Result<void, Refusal> check_scope(std::string_view scope, const std::string& path);

std::string_view media_type_for(std::string_view path);

}  // namespace vm::shell::media
