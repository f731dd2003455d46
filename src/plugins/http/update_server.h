// The product's web server, which answers the version check: a compiled
// default that the environment variable VELMARINTH_UPDATE_SERVER replaces
// (tests point it at a local server). Always ends with "/".
#pragma once

#include <string>

#include "shell/plugin.h"

namespace vm::plugins::http {

inline constexpr const char* kDefaultUpdateServer = "https://velmarinth.app/";

std::string update_server();

// The command scope of the HTTP operations: any path on that server.
shell::Scope update_server_scope();

}  // namespace vm::plugins::http
