// Property values between the page's JSON and libmpv's typed formats.
#pragma once

#include <string>
#include <string_view>

#include <mpv/client.h>
#include <nlohmann/json.hpp>

#include "core/result.h"

namespace vm::player {

// The formats the page reads and observes properties in.
enum class Format { Flag, Double, Int64, String };

Result<Format> parse_format(std::string_view text);
mpv_format to_mpv_format(Format format);

// A value libmpv handed over in `format` (event data or a property read) as
// JSON: a flag is a boolean, a double or int64 a number, a string a string;
// no data (or MPV_FORMAT_NONE) is null. A string is taken as a name
// (name_text): libmpv's strings are mostly paths and file names ("path",
// "filename", a title that falls back to the file name), which the page must
// get as the text it holds for them; invalid bytes elsewhere show as escapes.
nlohmann::json value_to_json(mpv_format format, const void* data);

// The text form of a value the page wants to write: booleans as "yes"/"no",
// numbers in their shortest form, strings unchanged. Fails for null, arrays
// and objects.
Result<std::string> value_text(const nlohmann::json& value);

}  // namespace vm::player
