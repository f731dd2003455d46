/*
 * Turns the text ffprobe prints into JSON, and the JSON into probe results. parse_report first
 * scans for nesting beyond kMaxDepth, then parses with nlohmann::json, rewriting its exceptions
 * into short texts with a line and column. member, report_number and is_plain_integer take
 * possibly null pointers, so a missing or mistyped member anywhere in a chain yields null or
 * nullopt rather than an exception. probe_result_from_report takes the first stream that is not an
 * attached picture and joins its size to the format's duration and bitrate;
 * audio_tracks_from_report keeps every stream.
 */
#include "probe/ffprobe_report.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <locale.h>

#include "core/utf8.h"

namespace vm::probe {

namespace {

// too_deep fails at the opener that makes the depth 128.
constexpr int kMaxDepth = 127;

// Lines count from 1, and columns count the characters before the offset on its line, so an offset
// just after a line's first character gives column 1; an offset past the text stops at its end.
std::string position_text(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t column = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// The offset of the first opening bracket beyond the nesting limit, if any.
std::optional<std::size_t> too_deep(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  // Brackets inside strings, escaped quotes included, do not change the depth, so a string holding
  // "[[[" is harmless.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Returning the offset after the bracket makes the position text give the bracket's own
      // column: a bracket at offset 0 is column 1.
      if (++depth > kMaxDepth) return i + 1;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::nullopt;
}

std::string describe(const nlohmann::json::parse_error& e) {
  const std::string what = e.what();
  // The order matters: "unexpected end of input" also contains "expected end of input", so it must
  // be tested first.
  if (what.find("unexpected end of input") != std::string::npos) return "EOF while parsing a value";
  if (what.find("expected end of input") != std::string::npos) return "trailing characters";
  if (what.find("invalid literal") != std::string::npos) return "expected value";
  std::string detail = what;
  // Otherwise the text after " - " is kept, dropping the library's prefix.
  const auto dash = what.find(" - ");
  if (dash != std::string::npos) detail = what.substr(dash + 3);
  // The reader quotes what it last read, which may be any bytes at all.
  const auto quoted = detail.find("; last read:");
  if (quoted != std::string::npos) detail.resize(quoted);
  if (dash != std::string::npos) return utf8_lossy(detail);
  // Without a dash, the text after the first ": " is used, or else the whole message.
  const auto colon = what.find(": ");
  return utf8_lossy(colon != std::string::npos ? what.substr(colon + 2) : what);
}

// The decimal forms ffprobe may print a number as, checked before strtod so
// that hexadecimal, white space and the like are refused.
bool decimal_form(std::string_view s) {
  // Examples: "1.5e3", "-.5" and "5." pass; "e3", "1e", " 1" and "0x10" fail. The sign is skipped
  // before the inf and nan test, so "-inf" passes here and report_number refuses it later.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::string rest(s.substr(i));
  for (char& c : rest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (rest == "inf" || rest == "infinity" || rest == "nan") return true;
  std::size_t digits = 0;
  bool dot = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      ++digits;
    } else if (s[i] == '.' && !dot) {
      dot = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i == s.size()) return true;
  if (s[i] != 'e' && s[i] != 'E') return false;
  ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t exponent_digits = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++exponent_digits;
  return exponent_digits > 0 && i == s.size();
}

double parse_decimal(const std::string& s) {
  // The "C" locale whatever the program's own: a decimal comma must not apply.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return strtod_l(s.c_str(), nullptr, c_locale);
}

// Only a JSON unsigned integer qualifies; a float such as 1.0, a negative number or a string is
// refused.
bool is_plain_integer(const nlohmann::json* v, std::uint64_t& out) {
  if (v == nullptr || !v->is_number_unsigned()) return false;
  out = v->get<std::uint64_t>();
  return true;
}

}  // namespace

Result<nlohmann::json> parse_report(std::string_view text) {
  // Depth is checked before parsing, so deeply nested input never reaches the parser.
  if (auto at = too_deep(text)) return fail("recursion limit exceeded" + position_text(text, *at));
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // e.byte is the byte position the library gives for the error, turned into line and column.
    return fail(describe(e) + position_text(text, e.byte));
  } catch (const nlohmann::json::exception&) {
    // The one other fault of the reader: a number too large for a double.
    return fail("number out of range" + position_text(text, text.size()));
  }
}

// Takes null or a non-object and returns null, which lets calls chain, as in
// member(member(&stream, "disposition"), "attached_pic").
const nlohmann::json* member(const nlohmann::json* value, const char* key) {
  if (value == nullptr || !value->is_object()) return nullptr;
  auto it = value->find(key);
  return it == value->end() ? nullptr : &*it;
}

// Examples: 12.5 and "12.5" give 12.5; "-1", "inf", "0x1A" and true give nullopt.
std::optional<double> report_number(const nlohmann::json* value) {
  if (value == nullptr) return std::nullopt;
  double number = 0;
  if (value->is_number()) {
    number = value->get<double>();
  } else if (value->is_string()) {
    const std::string& s = value->get_ref<const std::string&>();
    if (!decimal_form(s)) return std::nullopt;
    number = parse_decimal(s);
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(number) || number < 0) return std::nullopt;
  return number;
}

Result<ProbeResult> probe_result_from_report(const nlohmann::json& report) {
  // chosen stays null when there are no streams, and member and frame_side then treat every field
  // as absent.
  const nlohmann::json* chosen = nullptr;
  const nlohmann::json* streams = member(&report, "streams");
  if (streams != nullptr && streams->is_array()) {
    for (const nlohmann::json& stream : *streams) {
      std::uint64_t picture = 0;
      // A stream is passed over only when attached_pic is exactly the unsigned integer 1; the
      // first other stream is taken even if it has no size.
      if (is_plain_integer(member(member(&stream, "disposition"), "attached_pic"), picture) && picture == 1) continue;
      chosen = &stream;
      break;
    }
  }
  ProbeResult result;
  auto frame_side = [&](const char* key) -> std::optional<std::uint32_t> {
    std::uint64_t v = 0;
    // A side of 0, or one above the 32-bit range, counts as missing.
    if (!is_plain_integer(member(chosen, key), v) || v == 0 || v > std::numeric_limits<std::uint32_t>::max()) {
      return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
  };
  result.width = frame_side("width");
  result.height = frame_side("height");
  const nlohmann::json* format = member(&report, "format");
  result.duration = report_number(member(format, "duration"));
  // The chosen stream's own duration is used only when the format gives none.
  if (!result.duration && chosen != nullptr) result.duration = report_number(member(chosen, "duration"));
  // A bit_rate given as a string such as "128000" is accepted the same as a number.
  if (auto bit_rate = report_number(member(format, "bit_rate"))) result.bitrate = saturating_u64(*bit_rate);
  // Only the width is tested, so a report with a height but no width and no duration still fails.
  if (!result.width && !result.duration) return fail("ffprobe returned no usable metadata");
  return result;
}

std::vector<AudioTrack> audio_tracks_from_report(const nlohmann::json& report) {
  std::vector<AudioTrack> tracks;
  const nlohmann::json* streams = member(&report, "streams");
  if (streams == nullptr || !streams->is_array()) return tracks;
  // One track per stream, so the reserve is exact.
  tracks.reserve(streams->size());
  for (const nlohmann::json& stream : *streams) {
    AudioTrack track;
    std::uint64_t index = 0;
    if (is_plain_integer(member(&stream, "index"), index)) track.index = static_cast<std::uint32_t>(index);
    const nlohmann::json* tags = member(&stream, "tags");
    const nlohmann::json* name = member(tags, "name");
    // name is preferred; title is used only when name is missing or is not a string.
    if (name == nullptr || !name->is_string()) name = member(tags, "title");
    if (name != nullptr && name->is_string()) track.name = name->get<std::string>();
    tracks.push_back(std::move(track));
  }
  return tracks;
}

}  // namespace vm::probe
