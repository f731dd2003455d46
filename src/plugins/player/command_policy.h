// Which player commands and property writes the page may send. Anything that
// could start a program, load a script, write a file or reach beyond the clip
// is refused before it reaches libmpv.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "plugins/player/start_config.h"

namespace vm::player {

// Checks one command as the page sends it: a name and its arguments, each a
// separate string (never joined into one command line).
Result<void> check_command(std::string_view name, const std::vector<std::string>& args);

// Checks a property write, through the set-property operation or the "set"
// command.
Result<void> check_property_write(std::string_view name, std::string_view value_text);

// Checks the page's start options: only the options the player is started
// with are accepted (no scripts, IPC servers, log or record files).
Result<void> check_start_options(const OptionList& options);

// True for a property the page may write.
bool is_writable_property(std::string_view name);

}  // namespace vm::player
