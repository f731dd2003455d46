/*
 * Validates an update-server override and picks the server address. update_server reads the
 * environment variable and falls back to the compiled default when it is unset, empty or refused
 * by accepted_update_server, which parses it with GLib's URI parser.
 */
#include "config/update_server.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <glib.h>

namespace vm::config {

namespace {

struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};

bool is_loopback(std::string_view host) { return host == "127.0.0.1" || host == "::1" || host == "localhost"; }

}  // namespace

std::optional<std::string> accepted_update_server(std::string_view address) {
  const std::string text(address);
  // c_str() would end the address at an embedded NUL, so GLib would judge a shorter text than the
  // one returned.
  if (text.find('\0') != std::string::npos) return std::nullopt;
  std::unique_ptr<GUri, UriUnref> uri(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!uri || g_uri_get_userinfo(uri.get()) || g_uri_get_query(uri.get()) || g_uri_get_fragment(uri.get())) {
    return std::nullopt;
  }
  const std::string scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  if (host == nullptr || *host == '\0') return std::nullopt;
  if (scheme != "https" && !(scheme == "http" && is_loopback(host))) return std::nullopt;
  std::string server = text;
  if (server.back() != '/') server += '/';
  return server;
}

std::string update_server() {
  const char* configured = std::getenv("VELMARINTH_UPDATE_SERVER");
  if (configured == nullptr || *configured == '\0') return kDefaultUpdateServer;
  if (auto accepted = accepted_update_server(configured)) return *accepted;
  std::fprintf(stderr, "velmarinth: VELMARINTH_UPDATE_SERVER ignored: only https or a loopback http address\n");
  return kDefaultUpdateServer;
}

}  // namespace vm::config
