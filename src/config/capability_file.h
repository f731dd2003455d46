// The capability the program grants its page, written as a capability file
// (src/config/capabilities.json) and embedded when the program is built:
// plain data, resolved by the shell's capability module.
#pragma once

#include <string_view>

namespace vm::config {

// The JSON text of the file.
std::string_view capability_file();

}  // namespace vm::config
