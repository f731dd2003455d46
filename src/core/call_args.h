// The one reader of a call's arguments, for the program's commands, the
// plug-ins and the player alike. A reading that fails is carried as an
// ArgError (a code with what it concerns); the one argument-error text is
// made from it where the call is answered:
//   invalid args `{key}` for command `{command}`: {reason}
// the reason being "command {command} missing required key {key}" (also when
// the arguments are not an object), "invalid type: {found}, expected
// {expected}" (found: null, boolean `true`, integer `5`, floating point
// `1.5`, string "x", sequence, map), or what makes the value unusable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/responder.h"
#include "core/result.h"

namespace vm {

enum class ArgFault {
  Missing,    // no such key (or the arguments are not an object)
  WrongType,  // the value is not of the expected JSON type
  Unusable,   // the right type, but a value the call cannot take
};

struct ArgError {
  std::string command;  // "stat_dir", "plugin:fs|read_text_file"
  std::string key;
  ArgFault fault = ArgFault::Missing;
  std::string found;     // WrongType: the value that came; Unusable: why it cannot be used
  std::string expected;  // WrongType: what was expected ("a string")
};

// The argument-error text of an ArgError.
std::string describe(const ArgError& error);

// Answers the call with the argument-error text.
void reject(Responder& reply, const ArgError& error);

template <class T>
using ArgResult = Result<T, ArgError>;

// "plugin:{plugin}|{operation}", the name a plug-in operation is called by.
std::string plugin_command(std::string_view plugin, std::string_view operation);

class CallArgs {
 public:
  // `args` must outlive the reader.
  CallArgs(const nlohmann::json& args, std::string command) : args_(args), command_(std::move(command)) {}

  const std::string& command() const { return command_; }

  // A JSON string, exactly as sent.
  ArgResult<std::string> text(std::string_view key) const;
  // A path: a JSON string that is not empty and holds no NUL character, as
  // the bytes its text stands for (name_bytes, core/utf8.h).
  ArgResult<std::string> path(std::string_view key) const;
  // A file path or name that the call checks itself: a JSON string as the
  // bytes its text stands for, with no other condition.
  ArgResult<std::string> name(std::string_view key) const;
  // A JSON string, or nothing when the key is absent or null.
  ArgResult<std::optional<std::string>> optional_text(std::string_view key) const;
  // A boolean; `fallback` when the key is absent or null.
  ArgResult<bool> flag(std::string_view key, bool fallback) const;
  // A whole number (a JSON integer).
  ArgResult<std::int64_t> integer(std::string_view key) const;
  // A JSON number.
  ArgResult<double> number(std::string_view key) const;
  // A resource id: a whole number from 0 to 2^32 - 1.
  ArgResult<std::uint32_t> rid(std::string_view key = "rid") const;
  // A list of JSON strings; empty when the key is absent or null.
  ArgResult<std::vector<std::string>> texts(std::string_view key) const;
  // A list of paths, each as path() takes it (as bytes); empty when the key is absent or null.
  ArgResult<std::vector<std::string>> paths(std::string_view key) const;
  // The value under `key` as it came, or null when it is absent.
  const nlohmann::json* find(std::string_view key) const;

  // An error about `key` found while using its value: `why` it cannot be used.
  ArgError unusable(std::string_view key, std::string why) const;
  // The error of a key that a call needs and did not get.
  ArgError missing(std::string_view key) const;

 private:
  ArgError wrong_type(std::string_view key, const nlohmann::json& found, std::string expected) const;

  const nlohmann::json& args_;
  std::string command_;
};

}  // namespace vm
