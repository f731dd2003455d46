/*
 * Converts property values between the page's JSON and libmpv: parse_format reads the page's
 * format name, to_mpv_format maps that Format to libmpv's, value_to_json reads a libmpv value of a
 * given format, and value_text turns a page's value into option text.
 */
#include "plugins/player/property_value.h"

#include <cmath>
#include <cstdint>

#include "core/utf8.h"

namespace vm::player {

Result<Format> parse_format(std::string_view text) {
  if (text == "flag") return Format::Flag;
  if (text == "double") return Format::Double;
  if (text == "int64") return Format::Int64;
  if (text == "string") return Format::String;
  return fail("unknown property format: " + std::string(text));
}

mpv_format to_mpv_format(Format format) {
  switch (format) {
    case Format::Flag:
      return MPV_FORMAT_FLAG;
    case Format::Double:
      return MPV_FORMAT_DOUBLE;
    case Format::Int64:
      return MPV_FORMAT_INT64;
    case Format::String:
      return MPV_FORMAT_STRING;
  }
  // Reached only for a value outside the four enumerators.
  return MPV_FORMAT_NONE;
}

nlohmann::json value_to_json(mpv_format format, const void* data) {
  // Null data, and any format not listed below, give JSON null.
  if (data == nullptr) return nullptr;
  switch (format) {
    case MPV_FORMAT_FLAG:
      // libmpv flags are ints; any nonzero value reads as true.
      return *static_cast<const int*>(data) != 0;
    case MPV_FORMAT_DOUBLE: {
      const double value = *static_cast<const double*>(data);
      // NaN and infinities become null, as JSON has no number for them.
      if (!std::isfinite(value)) return nullptr;
      return value;
    }
    case MPV_FORMAT_INT64:
      return *static_cast<const std::int64_t*>(data);
    case MPV_FORMAT_STRING:
    case MPV_FORMAT_OSD_STRING: {
      // For string formats, data points to a char pointer, not to the text.
      const char* text = *static_cast<char* const*>(data);
      if (text == nullptr) return nullptr;
      return name_text(text);
    }
    default:
      return nullptr;
  }
}

Result<std::string> value_text(const nlohmann::json& value) {
  // true gives "yes", 3 gives "3"; null, arrays and objects fail.
  if (value.is_boolean()) return std::string(value.get<bool>() ? "yes" : "no");
  if (value.is_number_integer()) return value.dump();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (!std::isfinite(number)) return fail("the value is not a finite number");
    return nlohmann::json(number).dump();
  }
  if (value.is_string()) return value.get<std::string>();
  return fail("the value must be a boolean, a number or a string");
}

}  // namespace vm::player
