/*
 * Reads typed values out of a call's JSON arguments and turns each failed reading into an
 * ArgError, which describe later renders as the single argument-error text. Every reader starts
 * from find, so an argument value that is not an object behaves as if each key were absent. The
 * readers build on one another: name converts what text returns, path adds the empty and NUL
 * checks to name, and paths does the same for each item of texts. Errors carry the command name
 * given at construction.
 */
#include "core/call_args.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "core/json_text.h"
#include "core/utf8.h"

namespace vm {

namespace {

// A float as the argument error shows it: the shortest digits that read back
// to the same value, never in exponent form, with ".0" when they hold no ".".
std::string float_text(double value) {
  // 400 bytes hold any double in fixed form, whose largest values have 309 integer digits; without
  // a precision, to_chars gives the shortest digits that read back exactly.
  char digits[400];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
  std::string text = error == std::errc() ? std::string(digits, end) : std::to_string(value);
  // NaN differs from itself and infinity minus infinity is NaN, so only finite values pass.
  // Example: 3.0 gives "3" and becomes "3.0", while infinity keeps its text without ".0".
  const bool finite = value == value && value - value == 0;
  if (finite && text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string found_text(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case nlohmann::json::value_t::string:
      return "string " + json_string(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::binary:
      return "byte array";
    // Objects, and any other kind, are reported as a map.
    default:
      return "map";
  }
}

}  // namespace

std::string describe(const ArgError& error) {
  // Example: a missing "path" in stat_dir gives "invalid args `path` for command `stat_dir`:
  // command stat_dir missing required key path".
  std::string text = "invalid args `" + error.key + "` for command `" + error.command + "`: ";
  switch (error.fault) {
    case ArgFault::Missing:
      return text + "command " + error.command + " missing required key " + error.key;
    case ArgFault::WrongType:
      return text + "invalid type: " + error.found + ", expected " + error.expected;
    case ArgFault::Unusable:
      return text + error.found;
  }
  // Reached only for a fault value outside the three named ones.
  return text;
}

void reject(Responder& reply, const ArgError& error) { reply.reject(describe(error)); }

std::string plugin_command(std::string_view plugin, std::string_view operation) {
  return "plugin:" + std::string(plugin) + "|" + std::string(operation);
}

const nlohmann::json* CallArgs::find(std::string_view key) const {
  // A non-object argument value finds no key, so every required reader reports it as Missing.
  if (!args_.is_object()) return nullptr;
  const auto found = args_.find(key);
  return found == args_.end() ? nullptr : &*found;
}

ArgError CallArgs::missing(std::string_view key) const {
  return ArgError{command_, std::string(key), ArgFault::Missing, {}, {}};
}

ArgError CallArgs::wrong_type(std::string_view key, const nlohmann::json& found, std::string expected) const {
  return ArgError{command_, std::string(key), ArgFault::WrongType, found_text(found), std::move(expected)};
}

ArgError CallArgs::unusable(std::string_view key, std::string why) const {
  return ArgError{command_, std::string(key), ArgFault::Unusable, std::move(why), {}};
}

ArgResult<std::string> CallArgs::text(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return Err{missing(key)};
  if (!value->is_string()) return Err{wrong_type(key, *value, "a string")};
  return value->get<std::string>();
}

// Why a text cannot be a path, or nothing.
static std::optional<std::string> path_problem(const std::string& path) {
  if (path.empty()) return "the path is empty";
  if (path.find('\0') != std::string::npos) return "the path contains a NUL character";
  return std::nullopt;
}

ArgResult<std::string> CallArgs::name(std::string_view key) const {
  auto given = text(key);
  if (!given) return given;
  return name_bytes(given.value());
}

ArgResult<std::string> CallArgs::path(std::string_view key) const {
  auto given = name(key);
  if (!given) return given;
  // The empty and NUL checks run on the converted bytes.
  if (auto problem = path_problem(given.value())) return Err{unusable(key, *problem)};
  return given;
}

ArgResult<std::vector<std::string>> CallArgs::paths(std::string_view key) const {
  auto given = texts(key);
  if (!given) return given;
  for (std::string& path : given.value()) {
    // Here each text is checked before its conversion, and the first bad item fails the whole list
    // under the same key.
    if (auto problem = path_problem(path)) return Err{unusable(key, *problem)};
    path = name_bytes(path);
  }
  return given;
}

ArgResult<std::optional<std::string>> CallArgs::optional_text(std::string_view key) const {
  const nlohmann::json* value = find(key);
  // An explicit null reads the same as an absent key; any other non-string is a type error.
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return Err{wrong_type(key, *value, "a string")};
  return std::optional<std::string>(value->get<std::string>());
}

ArgResult<bool> CallArgs::flag(std::string_view key, bool fallback) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr || value->is_null()) return fallback;
  if (!value->is_boolean()) return Err{wrong_type(key, *value, "a boolean")};
  return value->get<bool>();
}

ArgResult<std::int64_t> CallArgs::integer(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return Err{missing(key)};
  // nlohmann counts unsigned values as integers too, so one above INT64_MAX, such as
  // 9223372036854775808, is refused as not fitting; floats such as 5.0 are refused as well.
  if (!value->is_number_integer() || (value->is_number_unsigned() && value->get<std::uint64_t>() > INT64_MAX)) {
    return Err{wrong_type(key, *value, "an integer")};
  }
  return value->get<std::int64_t>();
}

ArgResult<double> CallArgs::number(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return Err{missing(key)};
  // Integers are accepted as well and converted to double.
  if (!value->is_number()) return Err{wrong_type(key, *value, "a number")};
  return value->get<double>();
}

ArgResult<std::uint32_t> CallArgs::rid(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return Err{missing(key)};
  // Negative and float values do not count as whole here. Example: 7 passes, while -1 and
  // 4294967296 are refused as not a resource id.
  const bool whole = value->is_number_unsigned() || (value->is_number_integer() && value->get<std::int64_t>() >= 0);
  if (!whole || value->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return Err{wrong_type(key, *value, "a resource id")};
  }
  return static_cast<std::uint32_t>(value->get<std::uint64_t>());
}

ArgResult<std::vector<std::string>> CallArgs::texts(std::string_view key) const {
  std::vector<std::string> list;
  const nlohmann::json* value = find(key);
  if (value == nullptr || value->is_null()) return list;
  if (!value->is_array()) return Err{wrong_type(key, *value, "a list of strings")};
  for (const nlohmann::json& item : *value) {
    // The found value reported is the whole list, so the text says sequence, not the bad item.
    if (!item.is_string()) return Err{wrong_type(key, *value, "a list of strings")};
    list.push_back(item.get<std::string>());
  }
  return list;
}

}  // namespace vm
