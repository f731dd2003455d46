// The product's web server, which answers the version check. The page learns
// it from the program; the HTTP scope of the capability file admits it. The
// environment variable VELMARINTH_UPDATE_SERVER may replace the compiled
// default (tests point it at a local server), but only with an https address
// or an http address on a loopback host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vm::config {

inline constexpr const char* kDefaultUpdateServer = "https://velmarinth.app/";

// The server in use, always ending with "/". A refused override is reported
// on the standard error stream and the default is used.
std::string update_server();

// The override rule: `address` ending with "/" when it is an https address,
// or an http address whose host is 127.0.0.1, ::1 or localhost, without a
// user name, query or fragment; otherwise nothing.
std::optional<std::string> accepted_update_server(std::string_view address);

}  // namespace vm::config
