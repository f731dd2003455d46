// Reading ffprobe's JSON report: the reader's fault texts, and the numbers,
// sizes and stream choices the probe commands take from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "probe/probe_result.h"

namespace vm::probe {

// Exactly one JSON text (white space around it allowed, at most 127 levels of
// nesting), or the fault as "<description> at line L column C".
Result<nlohmann::json> parse_report(std::string_view text);

// A number as the report gives it: a JSON number, or a string in decimal
// floating-point form; accepted when finite and not below zero.
std::optional<double> report_number(const nlohmann::json* value);

// The member `key` of `value` when `value` is an object that has it.
const nlohmann::json* member(const nlohmann::json* value, const char* key);

// The ProbeResult of a video-probe report, or "ffprobe returned no usable
// metadata" when neither a width nor a duration is found.
Result<ProbeResult> probe_result_from_report(const nlohmann::json& report);

// One AudioTrack per element of "streams", in order.
std::vector<AudioTrack> audio_tracks_from_report(const nlohmann::json& report);

}  // namespace vm::probe
