/*
 * Exercises the ffprobe helpers that start no process. parse_report turns report text into JSON or
 * into an error message with a line and column. probe_result_from_report and
 * audio_tracks_from_report pick fields out of that JSON. The serialize functions render each
 * result as the compact JSON string the expectations compare against. The throttle and argument
 * tests check two small mapping functions on their own.
 */
#include <gtest/gtest.h>

#include "probe/ffprobe_report.h"
#include "probe/ffprobe_runner.h"
#include "probe/ffprobe_throttle.h"

namespace vm::probe {
namespace {

// A parse failure is tagged with "parse: " so it cannot be mistaken for an error from reading the
// fields. A successful read is serialized, so each case compares as one string.
std::string probe_text(const std::string& report) {
  auto json = parse_report(report);
  if (!json) return "parse: " + json.error();
  auto r = probe_result_from_report(json.value());
  return r ? serialize_probe_result(r.value()) : r.error();
}

TEST(FfprobeReport, VideoProbeReading) {
  // Each pair is a report and its serialized result or error. The video stream is the first stream
  // not marked as cover art by the integer 1, even when that stream is not an object. A format
  // duration of "N/A" or "-1", or text such as "inf", "0x10" or " 1", falls back to the stream's
  // duration or to null, while "-0" is kept. A bit_rate is truncated ("123456.9" gives 123456),
  // saturates at 2^64 - 1 for "1e30" and is dropped when negative. A width outside 1 to 2^32 - 1
  // fails the whole report.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"streams":[{"width":1920,"height":1080}],"format":{"duration":"12.5","bit_rate":"5000"}})",
       R"({"duration":12.5,"width":1920,"height":1080,"bitrate":5000})"},
      // Cover art is skipped; 1.0 does not count as the integer 1.
      {R"({"streams":[{"width":600,"height":600,"disposition":{"attached_pic":1}},{"width":640,"height":360}],"format":{"duration":"1"}})",
       R"({"duration":1.0,"width":640,"height":360,"bitrate":null})"},
      {R"({"streams":[{"width":600,"height":600,"disposition":{"attached_pic":1.0}},{"width":640,"height":360}],"format":{"duration":"1"}})",
       R"({"duration":1.0,"width":600,"height":600,"bitrate":null})"},
      {R"({"streams":[],"format":{"duration":"12.5","bit_rate":"800"}})",
       R"({"duration":12.5,"width":null,"height":null,"bitrate":800})"},
      {R"({"streams":[{"duration":"3.2","width":8,"height":8}],"format":{"duration":"N/A"}})",
       R"({"duration":3.2,"width":8,"height":8,"bitrate":null})"},
      {R"({"streams":[{"duration":"3.2","width":8}],"format":{"duration":"-1"}})",
       R"({"duration":3.2,"width":8,"height":null,"bitrate":null})"},
      {R"({"streams":[{"duration":3.2,"width":8}],"format":{"duration":-1}})",
       R"({"duration":3.2,"width":8,"height":null,"bitrate":null})"},
      {R"({"streams":[{"width":8}],"format":{"duration":"inf"}})",
       R"({"duration":null,"width":8,"height":null,"bitrate":null})"},
      {R"({"streams":[{"width":8}],"format":{"duration":"0x10"}})",
       R"({"duration":null,"width":8,"height":null,"bitrate":null})"},
      {R"({"streams":[{"width":8}],"format":{"duration":" 1"}})",
       R"({"duration":null,"width":8,"height":null,"bitrate":null})"},
      {R"({"streams":[{"width":8}],"format":{"duration":"+.5e1"}})",
       R"({"duration":5.0,"width":8,"height":null,"bitrate":null})"},
      {R"({"streams":[{"width":8}],"format":{"duration":"-0"}})",
       R"({"duration":-0.0,"width":8,"height":null,"bitrate":null})"},
      {R"({"streams":[{"width":8}],"format":{"bit_rate":"123456.9"}})",
       R"({"duration":null,"width":8,"height":null,"bitrate":123456})"},
      {R"({"streams":[{"width":8}],"format":{"bit_rate":"1e30"}})",
       R"({"duration":null,"width":8,"height":null,"bitrate":18446744073709551615})"},
      {R"({"streams":[{"width":8}],"format":{"bit_rate":"-5"}})",
       R"({"duration":null,"width":8,"height":null,"bitrate":null})"},
      {R"({"streams":[{"width":8}],"format":{"bit_rate":5000}})",
       R"({"duration":null,"width":8,"height":null,"bitrate":5000})"},
      // Widths that are not an integer from 1 to 2^32 - 1.
      {R"({"streams":[{"width":0,"height":5}],"format":{"bit_rate":1}})", "ffprobe returned no usable metadata"},
      {R"({"streams":[{"width":1920.0,"height":5}]})", "ffprobe returned no usable metadata"},
      {R"({"streams":[{"width":-1,"height":5}]})", "ffprobe returned no usable metadata"},
      {R"({"streams":[{"width":4294967296,"height":5}]})", "ffprobe returned no usable metadata"},
      {R"({"streams":[{"width":4294967295}]})", R"({"duration":null,"width":4294967295,"height":null,"bitrate":null})"},
      {R"([])", "ffprobe returned no usable metadata"},
      {R"(42)", "ffprobe returned no usable metadata"},
      {R"({"streams":{"width":5}})", "ffprobe returned no usable metadata"},
      {R"({"streams":[5,{"width":7}],"format":{"duration":"2"}})",
       R"({"duration":2.0,"width":null,"height":null,"bitrate":null})"},
  };
  // The report is streamed after a failed comparison, so the message names the failing case.
  for (const auto& [report, expected] : cases) EXPECT_EQ(probe_text(report), expected) << report;
}

TEST(FfprobeReport, JsonReaderMessages) {
  EXPECT_EQ(parse_report("").error(), "EOF while parsing a value at line 1 column 0");
  EXPECT_EQ(parse_report("  \n").error(), "EOF while parsing a value at line 2 column 0");
  EXPECT_EQ(parse_report("{}{}").error(), "trailing characters at line 1 column 3");
  EXPECT_EQ(parse_report("x").error(), "expected value at line 1 column 1");
  EXPECT_TRUE(parse_report(" \n{\"a\":[1,2]}\n "));
  const std::string deep_ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse_report(deep_ok));
  const std::string too_deep = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(parse_report(too_deep).error(), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(parse_report("{\"a\":7e999}").error(), "number out of range at line 1 column 11");
  EXPECT_EQ(parse_report("[\"\xFF\"]").error(), "invalid string: ill-formed UTF-8 byte at line 1 column 3");
  // Brackets inside strings do not count.
  EXPECT_TRUE(parse_report("[\"" + std::string(200, '[') + "\"]"));
}

TEST(FfprobeReport, AudioTracks) {
  auto tracks = [](const std::string& report) {
    auto json = parse_report(report);
    EXPECT_TRUE(json) << report;
    return serialize_audio_tracks(audio_tracks_from_report(json.value()));
  };
  // A report without an array under "streams", including a top-level array or number, yields an
  // empty list rather than an error.
  EXPECT_EQ(tracks(R"({"streams":[]})"), "[]");
  EXPECT_EQ(tracks(R"({})"), "[]");
  EXPECT_EQ(tracks(R"({"streams":{}})"), "[]");
  EXPECT_EQ(tracks(R"([1])"), "[]");
  EXPECT_EQ(tracks(R"(7)"), "[]");
  // A string "name" tag wins, even when it is empty. A missing or non-string name falls back to
  // "title", and a stream with no tags gets a null name.
  EXPECT_EQ(
      tracks(R"({"streams":[{"index":1,"tags":{"name":"N","title":"T"}},{"index":2,"tags":{"title":"T"}},)"
             R"({"index":3,"tags":{"name":5,"title":"T"}},{"index":4},{"index":5,"tags":{"name":"","title":"T"}}]})"),
      R"([{"index":1,"name":"N"},{"index":2,"name":"T"},{"index":3,"name":"T"},{"index":4,"name":null},{"index":5,"name":""}])");
  // Every array entry becomes a track, non-objects included. An index that is not a non-negative
  // integer becomes 0, and larger integers keep only their low 32 bits: 4294967297 is 2^32 + 1 and
  // gives 1, while 4294967296 gives 0.
  EXPECT_EQ(
      tracks(
          R"({"streams":[5,"x",{"index":-1},{"index":1.0},{"index":"1"},{"index":4294967297},{"index":4294967296}]})"),
      R"([{"index":0,"name":null},{"index":0,"name":null},{"index":0,"name":null},{"index":0,"name":null},)"
      R"({"index":0,"name":null},{"index":1,"name":null},{"index":0,"name":null}])");
}

// The number of probes allowed at once is the processor count held between 2 and 8, or 4 when the
// count is 0.
TEST(FfprobeThrottle, PermitCountFollowsTheProcessorCount) {
  EXPECT_EQ(ffprobe_permit_count(0), 4u);
  EXPECT_EQ(ffprobe_permit_count(1), 2u);
  EXPECT_EQ(ffprobe_permit_count(2), 2u);
  EXPECT_EQ(ffprobe_permit_count(6), 6u);
  EXPECT_EQ(ffprobe_permit_count(8), 8u);
  EXPECT_EQ(ffprobe_permit_count(16), 8u);
}

// A relative path gets a "./" prefix, so a leading "-" cannot be read as an option and a "name:"
// prefix cannot be read as a protocol. Absolute paths and the empty string pass unchanged.
TEST(FfprobeArguments, PathsCanOnlyBeReadAsLocalFiles) {
  EXPECT_EQ(ffprobe_path_argument("/abs/-h.mp4"), "/abs/-h.mp4");
  EXPECT_EQ(ffprobe_path_argument("-h.mp4"), "./-h.mp4");
  EXPECT_EQ(ffprobe_path_argument("http:x.mp4"), "./http:x.mp4");
  EXPECT_EQ(ffprobe_path_argument("dir/clip.mp4"), "./dir/clip.mp4");
  EXPECT_EQ(ffprobe_path_argument(""), "");
}

}  // namespace
}  // namespace vm::probe
