/*
 * Holds the allow-lists and value checks behind the player's command policy. check_command accepts
 * only loadfile, seek and set, and hands set on to check_property_write. That function first
 * requires a listed writable property, then checks values only for lavfi-complex, loop-file and
 * aid; the other writable properties pass with any value text. check_start_options compares option
 * names against its list and does not look at their values.
 */
#include "plugins/player/command_policy.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vm::player {

namespace {

constexpr std::array<std::string_view, 7> kWritableProperties = {
    "pause", "volume", "mute", "speed", "loop-file", "aid", "lavfi-complex",
};

constexpr std::array<std::string_view, 8> kSeekFlags = {
    "absolute",       "absolute+exact",     "absolute+keyframes", "relative",
    "relative+exact", "relative+keyframes", "absolute-percent",   "exact",
};

constexpr std::array<std::string_view, 10> kStartOptions = {
    "vo",
    "hwdec",
    "keep-open",
    "force-window",
    "cache",
    "demuxer-max-bytes",
    "demuxer-max-back-bytes",
    "osc",
    "input-default-bindings",
    "input-vo-keyboard",
};

constexpr std::array<std::string_view, 1> kLoadFlags = {"replace"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view value) {
  for (std::string_view item : list)
    if (item == value) return true;
  return false;
}

// strtod must consume the whole text and give a finite value: "12.5" and "-3" pass, while "12s",
// "inf" and "nan" fail. The copy supplies the terminating NUL that a string_view lacks.
bool is_number(std::string_view text) {
  if (text.empty()) return false;
  std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  return end == copy.c_str() + copy.size() && std::isfinite(value);
}

// Reads "[aid<digits>]" at `pos`; advances `pos` on success.
bool read_track_label(std::string_view text, std::size_t& pos) {
  constexpr std::string_view open = "[aid";
  if (text.substr(pos, open.size()) != open) return false;
  std::size_t at = pos + open.size();
  const std::size_t digits_start = at;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
  // Refused when there is no digit, more than nine digits, or no closing "]" right after the
  // digits. Example: at pos 0, "[aid12]…" moves pos to 7.
  if (at == digits_start || at - digits_start > 9 || at >= text.size() || text[at] != ']') return false;
  pos = at + 1;
  return true;
}

// The audio graphs the player builds: empty; "[aidN]anull[ao]"; or
// "[aidA][aidB]…amix=inputs=<count>:normalize=0[ao]". Nothing else: a filter
// graph can name files to read or write.
bool is_audio_mix_graph(std::string_view graph) {
  if (graph.empty()) return true;
  std::size_t pos = 0;
  std::size_t labels = 0;
  // Every leading bracket must be a valid "[aidN]" label; the first malformed one rejects the
  // whole graph.
  while (pos < graph.size() && graph[pos] == '[') {
    if (!read_track_label(graph, pos)) return false;
    ++labels;
  }
  if (labels == 0) return false;
  const std::string_view rest = graph.substr(pos);
  // "anull[ao]" is accepted only with exactly one label.
  if (labels == 1 && rest == "anull[ao]") return true;
  // The input count must equal the number of labels: "[aid1][aid2]amix=inputs=2:normalize=0[ao]"
  // passes, but inputs=3 with two labels fails.
  const std::string mix = "amix=inputs=" + std::to_string(labels) + ":normalize=0[ao]";
  return rest == mix;
}

bool is_loop_value(std::string_view value) {
  if (value == "inf" || value == "no" || value == "yes" || value == "force") return true;
  int count = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), count);
  // from_chars takes no "+" and no spaces, so "+3" and "3x" fail, and "-1" parses but fails the
  // sign check. An out-of-range value sets ec and is refused.
  return ec == std::errc() && end == value.data() + value.size() && count >= 0;
}

bool is_track_choice(std::string_view value) {
  if (value == "auto" || value == "no") return true;
  int id = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), id);
  return ec == std::errc() && end == value.data() + value.size() && id >= 0;
}

}  // namespace

Result<void> check_start_options(const OptionList& options) {
  for (const auto& [name, value] : options) {
    // The first unknown name stops the check.
    if (!one_of(kStartOptions, name)) return fail("the player does not allow the option " + name);
  }
  return {};
}

bool is_writable_property(std::string_view name) { return one_of(kWritableProperties, name); }

Result<void> check_property_write(std::string_view name, std::string_view value_text) {
  if (!is_writable_property(name)) return fail("the player does not allow writing the property " + std::string(name));
  // Names are compared exactly as sent, so "lavfi-complex" is the only name that reaches the graph
  // check.
  if (name == "lavfi-complex" && !is_audio_mix_graph(value_text))
    return fail("the player allows only audio track mixing graphs in lavfi-complex");
  if (name == "loop-file" && !is_loop_value(value_text))
    return fail("invalid value for loop-file: " + std::string(value_text));
  if (name == "aid" && !is_track_choice(value_text)) return fail("invalid value for aid: " + std::string(value_text));
  return {};
}

Result<void> check_command(std::string_view name, const std::vector<std::string>& args) {
  if (name == "loadfile") {
    // Zero arguments and more than two are both refused.
    if (args.empty() || args.size() > 2) return fail("loadfile takes a file path and an optional flag");
    const std::string& path = args[0];
    // An absolute path is always a local file to libmpv, never a protocol
    // ("av://", "edl://", "lavfi://", …) or an option.
    if (path.empty() || path.front() != '/') return fail("loadfile needs an absolute file path");
    // A std::string can hold an embedded NUL, which would cut the path short once it is passed on
    // as a C string.
    if (path.find('\0') != std::string::npos) return fail("loadfile path contains a NUL character");
    if (args.size() == 2 && !one_of(kLoadFlags, args[1])) return fail("unsupported loadfile flag: " + args[1]);
    return {};
  }
  if (name == "seek") {
    if (args.empty() || args.size() > 2) return fail("seek takes a position and an optional flag");
    // Only the position is parsed; the flag must match kSeekFlags exactly, so "exact" passes but
    // "relative+percent" fails.
    if (!is_number(args[0])) return fail("seek position is not a number: " + args[0]);
    if (args.size() == 2 && !one_of(kSeekFlags, args[1])) return fail("unsupported seek flag: " + args[1]);
    return {};
  }
  if (name == "set") {
    // Both forms of property write therefore share a single check.
    if (args.size() != 2) return fail("set takes a property name and a value");
    return check_property_write(args[0], args[1]);
  }
  // Every other command name is refused.
  return fail("the player does not allow the command " + std::string(name));
}

}  // namespace vm::player
