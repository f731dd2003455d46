/*
 * Decides whether a file path or a URL falls inside a call's allow and deny scopes. glob_from is
 * one recursive glob matcher: paths use it with stars stopped at "/", and URL parts use it with
 * stars crossing "/". url_pattern_match splits a pattern into scheme, host, port and path, and
 * compares each part with the URL as GLib's GUri parses it. Both checks fail at the first deny
 * entry that matches in any scope. Otherwise they need at least one allow match across all scopes.
 * Path checks skip Url entries and URL checks use only Url entries.
 */
#include "plugins/common/scope_check.h"

#include <algorithm>
#include <cctype>
#include <string>

#include <glib.h>

#include "core/gobject_ptr.h"

namespace vm::plugins {
namespace {

// "**" (or any star when `star_crosses_slash`) matches any run of characters,
// "*" a run without "/", "?" one character but "/". Patterns are ours and
// hold few stars, so the plain recursion stays cheap.
bool glob_from(std::string_view p, std::string_view t, bool star_crosses_slash) {
  // Pattern and text are consumed in step, and the match succeeds only when both run out together.
  while (!p.empty()) {
    if (p[0] == '*') {
      // Whether this star may span "/" is settled before the run of stars is skipped. It may when
      // stars cross slashes for this call or when the run starts with "**".
      const bool any = star_crosses_slash || (p.size() > 1 && p[1] == '*');
      while (!p.empty() && p[0] == '*') p.remove_prefix(1);
      // Every split point is tried, including the empty tail, so the star takes 0 to t.size()
      // characters. Example: "a*c" against "abc" leaves p="c", t="bc"; i=0 fails and i=1 matches.
      for (size_t i = 0; i <= t.size(); ++i) {
        if (glob_from(p, t.substr(i), star_crosses_slash)) return true;
        if (i < t.size() && !any && t[i] == '/') return false;
      }
      return false;
    }
    if (t.empty()) return false;
    // "?" takes any one byte except "/", and other pattern bytes must equal the text byte exactly,
    // case included.
    if (p[0] == '?' ? t[0] == '/' : p[0] != t[0]) return false;
    p.remove_prefix(1);
    t.remove_prefix(1);
  }
  return t.empty();
}

std::string lower(std::string_view text) {
  std::string out(text);
  // Bytes are passed to tolower as unsigned char, so bytes above 0x7F never reach it as negative
  // values.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Other schemes get -1. A pattern and a URL of such a scheme that both omit a port therefore still
// compare equal.
int default_port(std::string_view scheme) {
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return -1;
}

// Deleter that lets std::unique_ptr release a parsed GUri.
struct UriFree {
  void operator()(GUri* uri) const {
    if (uri) g_uri_unref(uri);
  }
};

}  // namespace

// Public glob for paths: stars stop at "/" unless written as "**".
bool glob_match(std::string_view pattern, std::string_view text) { return glob_from(pattern, text, false); }

bool url_pattern_match(std::string_view pattern, std::string_view url) {
  const size_t sep = pattern.find("://");
  // The pattern must contain a scheme, the schemes must match case-insensitively, and then the
  // whole text is globbed with stars crossing "/".
  if (sep == std::string_view::npos) {
    // An address without an authority ("mailto:*"): the whole text is compared.
    return pattern.find(':') != std::string_view::npos &&
           lower(url.substr(0, url.find(':'))) == lower(pattern.substr(0, pattern.find(':'))) &&
           glob_from(pattern, url, true);
  }
  const std::string p_scheme = lower(pattern.substr(0, sep));
  std::string_view rest = pattern.substr(sep + 3);
  const size_t slash = rest.find('/');
  // The authority runs up to the first "/" after "://", or to the end when there is none.
  const std::string_view authority = rest.substr(0, slash);
  // A pattern without a path admits every path of its host.
  const std::string_view p_path = slash == std::string_view::npos ? std::string_view("*") : rest.substr(slash);
  std::string p_host = lower(authority);
  int p_port = default_port(p_scheme);
  // The last ':' is taken as a port only when the authority has no ']'. Any pattern containing ']'
  // keeps its colons in the host and uses the scheme's default port.
  if (const size_t colon = p_host.rfind(':'); colon != std::string::npos && p_host.find(']') == std::string::npos) {
    p_port = std::atoi(p_host.c_str() + colon + 1);
    p_host.resize(colon);
  }

  // G_URI_FLAGS_ENCODED keeps percent-escapes as written. A URL that fails to parse, has no host
  // or carries userinfo never matches.
  std::unique_ptr<GUri, UriFree> uri(g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!uri || !g_uri_get_host(uri.get()) || g_uri_get_userinfo(uri.get())) return false;
  const std::string scheme = lower(g_uri_get_scheme(uri.get()));
  const std::string host = lower(g_uri_get_host(uri.get()));
  const int port = g_uri_get_port(uri.get()) == -1 ? default_port(scheme) : g_uri_get_port(uri.get());
  std::string path = g_uri_get_path(uri.get());
  if (path.empty()) path = "/";
  // All four parts must agree: scheme and host are globbed after lowercasing, and the port is
  // compared exactly.
  return glob_from(p_scheme, scheme, true) && glob_from(p_host, host, true) && p_port == port &&
         glob_from(p_path, path, true);
}

Result<void> check_path_scope(const shell::CallContext& context, std::string_view path) {
  // The command scopes are checked first and the global scope last; null entries are skipped
  // below.
  std::vector<const shell::Scope*> scopes = context.command_scopes;
  if (context.global_scope) scopes.push_back(context.global_scope);
  const auto matches = [&](const shell::ScopeEntry& entry) {
    return entry.kind != shell::ScopeEntry::Kind::Url && glob_from(entry.pattern, path, false);
  };
  bool allowed = false;
  for (const shell::Scope* scope : scopes) {
    if (!scope) continue;
    // A deny match in any scope fails at once, even when an earlier scope already allowed the
    // path.
    if (std::any_of(scope->deny.begin(), scope->deny.end(), matches)) {
      return fail("forbidden path: " + std::string(path));
    }
    allowed = allowed || std::any_of(scope->allow.begin(), scope->allow.end(), matches);
  }
  // With no allow match anywhere, the path fails; an empty scope list therefore refuses every
  // path.
  if (!allowed) return fail("forbidden path: " + std::string(path));
  return {};
}

// Unlike the path check, this one takes its scope list from the caller.
Result<void> check_url_scope(const std::vector<const shell::Scope*>& scopes, std::string_view url) {
  const auto matches = [&](const shell::ScopeEntry& entry) {
    return entry.kind == shell::ScopeEntry::Kind::Url && url_pattern_match(entry.pattern, url);
  };
  bool allowed = false;
  for (const shell::Scope* scope : scopes) {
    if (!scope) continue;
    if (std::any_of(scope->deny.begin(), scope->deny.end(), matches)) {
      return fail("url not allowed on the configured scope: " + std::string(url));
    }
    allowed = allowed || std::any_of(scope->allow.begin(), scope->allow.end(), matches);
  }
  if (!allowed) return fail("url not allowed on the configured scope: " + std::string(url));
  return {};
}

}  // namespace vm::plugins
