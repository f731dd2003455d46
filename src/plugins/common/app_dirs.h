// The program's own folders: the XDG data and cache folders followed by the
// application identifier. Read from the environment on every call, so a test
// can point them elsewhere with XDG_DATA_HOME / XDG_CACHE_HOME.
#pragma once

#include <string>

namespace vm::plugins {

// The identifier that names the program's folders.
inline constexpr const char* kAppIdentifier = "org.velmarinth.app";

std::string app_data_dir();
std::string app_cache_dir();

}  // namespace vm::plugins
