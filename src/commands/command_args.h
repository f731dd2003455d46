// Reading one text argument of a call, with the argument error the page sees
// when it is missing or not a JSON string.
#pragma once

#include <string>
#include <string_view>

#include "commands/call.h"
#include "core/result.h"

namespace vm {

// The text under `key`, exactly as sent. Otherwise the error
// "invalid args `{key}` for command `{command}`: {reason}", the reason being
// "command {command} missing required key {key}" (also when the arguments
// are not an object), "invalid type: {found}, expected a string" (found: null,
// boolean `true`, integer `5`, floating point `1.5`, sequence, map), or
// "command {command} expected a value for key {key} but the IPC call used a
// bytes payload".
Result<std::string> read_string_arg(const Call& call, std::string_view key);

}  // namespace vm
