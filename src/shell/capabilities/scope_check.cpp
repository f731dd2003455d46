/*
 * Decides whether a path or web address lies inside the scopes an admitted call carries. Paths are
 * normalized by scope_path and matched against the non-URL entries. Web addresses are parsed with
 * GLib and compared part by part with "url" entries. Both checks go through admitted: a deny match
 * in any scope refuses at once, and otherwise some allow match is needed.
 */
#include "shell/capabilities/scope_check.h"

#include <algorithm>
#include <cctype>
#include <string>

#include <glib.h>

#include "core/gobject_ptr.h"
#include "core/path_ops.h"
#include "shell/capabilities/glob.h"
#include "shell/plugin.h"

namespace vm::shell {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Other schemes get -1. An address without a port then also gets -1, so for such schemes a pattern
// without a port only matches an address without one.
int default_port(std::string_view scheme) {
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return -1;
}

// Deleter that lets a unique_ptr own the GUri reference returned by the parser.
struct UriFree {
  void operator()(GUri* uri) const {
    if (uri) g_uri_unref(uri);
  }
};

}  // namespace

// Without "://", the pattern's text before its first ":" must equal the address's scheme, ignoring
// case. The whole pattern is then globbed against the whole address, with case kept.
bool url_pattern_match(std::string_view pattern, std::string_view url) {
  const size_t sep = pattern.find("://");
  if (sep == std::string_view::npos) {
    // An address without an authority ("mailto:*"): the whole text is compared.
    return pattern.find(':') != std::string_view::npos &&
           lower(url.substr(0, url.find(':'))) == lower(pattern.substr(0, pattern.find(':'))) &&
           glob_match(pattern, url, GlobStar::CrossesSlash);
  }
  const std::string p_scheme = lower(pattern.substr(0, sep));
  std::string_view rest = pattern.substr(sep + 3);
  const size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  // A pattern without a path admits every path of its host.
  const std::string_view p_path = slash == std::string_view::npos ? std::string_view("*") : rest.substr(slash);
  std::string p_host = lower(authority);
  int p_port = default_port(p_scheme);
  // A trailing ":port" is split off unless the host holds "]", so a bracketed IPv6 host keeps its
  // colons. "host.test:8080" gives host "host.test" and port 8080.
  if (const size_t colon = p_host.rfind(':'); colon != std::string::npos && p_host.find(']') == std::string::npos) {
    p_port = std::atoi(p_host.c_str() + colon + 1);
    p_host.resize(colon);
  }

  std::unique_ptr<GUri, UriFree> uri(g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_ENCODED, nullptr));
  // Addresses with no host or with user-info fail before any comparison. A missing port takes the
  // scheme's default, and an empty path counts as "/".
  if (!uri || !g_uri_get_host(uri.get()) || g_uri_get_userinfo(uri.get())) return false;
  const std::string scheme = lower(g_uri_get_scheme(uri.get()));
  const std::string host = lower(g_uri_get_host(uri.get()));
  const int port = g_uri_get_port(uri.get()) == -1 ? default_port(scheme) : g_uri_get_port(uri.get());
  std::string path = g_uri_get_path(uri.get());
  if (path.empty()) path = "/";
  return glob_match(p_scheme, scheme, GlobStar::CrossesSlash) && glob_match(p_host, host, GlobStar::CrossesSlash) && p_port == port &&
         glob_match(p_path, path, GlobStar::CrossesSlash);
}

namespace {

// Admitted when some allow entry of the scopes matches and no deny entry does.
template <class Matches>
bool admitted(const std::vector<const Scope*>& scopes, const Matches& matches) {
  bool allowed = false;
  for (const Scope* scope : scopes) {
    // A null scope, such as an absent global scope, is skipped.
    if (!scope) continue;
    if (std::any_of(scope->deny.begin(), scope->deny.end(), matches)) return false;
    allowed = allowed || std::any_of(scope->allow.begin(), scope->allow.end(), matches);
  }
  return allowed;
}

}  // namespace

std::string scope_path(std::string_view path) {
  std::string whole(path);
  // A relative path is first joined to the current folder. Parts other than names and ".." are
  // dropped, and ".." at the root is ignored, so "/../etc" is "/etc".
  if (!path.starts_with('/')) whole = std::string(GCharPtr(g_get_current_dir()).get()) + "/" + whole;
  std::vector<std::string_view> names;
  for (const PathComponent& part : path_components(whole)) {
    if (part.kind == PathPart::Name) {
      names.push_back(part.text);
    } else if (part.kind == PathPart::ParentDir && !names.empty()) {
      names.pop_back();
    }
  }
  std::string out;
  for (const std::string_view name : names) out.append("/").append(name);
  return out.empty() ? "/" : out;
}

Result<void> check_path_scope(const CallContext& context, std::string_view path) {
  std::vector<const Scope*> scopes = context.command_scopes;
  // The global scope is appended even when it is null, because admitted skips null scopes.
  scopes.push_back(context.global_scope);
  const std::string reached = scope_path(path);
  const auto matches = [&](const ScopeEntry& entry) {
    return entry.kind != ScopeEntry::Kind::Url && glob_match(entry.pattern, reached);
  };
  if (!admitted(scopes, matches)) return fail("forbidden path: " + std::string(path));
  return {};
}

Result<void> check_url_scope(const std::vector<const Scope*>& scopes, std::string_view url) {
  const auto matches = [&](const ScopeEntry& entry) {
    return entry.kind == ScopeEntry::Kind::Url && url_pattern_match(entry.pattern, url);
  };
  if (!admitted(scopes, matches)) return fail("url not allowed on the configured scope: " + std::string(url));
  return {};
}

}  // namespace vm::shell
