/*
 * Gives the update server's address, from VELMARINTH_UPDATE_SERVER or the default, ending in a
 * slash, and a URL scope covering everything beneath it.
 */
#include "plugins/http/update_server.h"

#include <cstdlib>

namespace vm::plugins::http {

std::string update_server() {
  const char* configured = std::getenv("VELMARINTH_UPDATE_SERVER");
  // An unset or empty variable falls back to the default.
  std::string server = configured && *configured ? configured : kDefaultUpdateServer;
  if (server.back() != '/') server += '/';
  return server;
}

shell::Scope update_server_scope() { return shell::Scope{{{shell::ScopeEntry::Kind::Url, update_server() + "*"}}, {}}; }

}  // namespace vm::plugins::http
