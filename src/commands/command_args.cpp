/*
 * Reads one string argument from a call and builds the argument error text the page sees.
 * read_string_arg tests in a fixed order: a bytes payload first, then arguments that are not an
 * object or lack the key (both with the missing-key reason), then a value of the wrong type,
 * described through found_text and float_text.
 */
#include "commands/command_args.h"

#include <charconv>

namespace vm {

namespace {

// A float as the argument error shows it: the shortest digits that read back
// to the same value, never in exponent form, with ".0" when they hold no ".".
std::string float_text(double value) {
  char digits[400];
  // A double in fixed notation fits in 400 characters, so to_string is only a fallback if to_chars
  // still reports an error.
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
  std::string text = error == std::errc() ? std::string(digits, end) : std::to_string(value);
  // x == x is false only for NaN and x - x is NaN for infinities, so ".0" is added only to finite
  // values: 1e20 prints as "100000000000000000000.0", while 1.5 stays "1.5".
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
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::binary:
      return "byte array";
    // Objects land here; strings never arrive, since read_string_arg tests is_string before
    // calling this.
    default:
      return "map";
  }
}

std::string argument_error(std::string_view key, std::string_view command, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

}  // namespace

Result<std::string> read_string_arg(const Call& call, std::string_view key) {
  const std::string command = call.name;
  const std::string name(key);
  if (call.bytes_payload) {
    return fail(argument_error(
        key, command,
        "command " + command + " expected a value for key " + name + " but the IPC call used a bytes payload"));
  }
  if (!call.args.is_object()) {
    return fail(argument_error(key, command, "command " + command + " missing required key " + name));
  }
  const auto found = call.args.find(name);
  if (found == call.args.end()) {
    return fail(argument_error(key, command, "command " + command + " missing required key " + name));
  }
  if (!found->is_string()) {
    return fail(argument_error(key, command, "invalid type: " + found_text(*found) + ", expected a string"));
  }
  return found->get<std::string>();
}

}  // namespace vm
