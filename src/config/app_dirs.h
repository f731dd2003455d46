// The program's own folders: the XDG data and cache folders followed by the
// application identifier. Read from the environment on every call, so a test
// can point them elsewhere with XDG_DATA_HOME / XDG_CACHE_HOME.
#pragma once

#include <string>

namespace vm::config {

// The home folder: HOME when it is an absolute path, else the account's home
// folder from the password database.
std::string home_dir();

std::string app_data_dir();
std::string app_cache_dir();

// The user's Videos folder (XDG), or ~/Videos when none is set.
std::string user_videos_dir();

}  // namespace vm::config
