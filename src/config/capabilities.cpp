/*
 * Builds the bridge's permission table and checks calls against it. Each listed operation gets one
 * grant for the window "main" and a local origin, with an optional number that selects a command
 * scope, and the fs and opener plugins also get global scopes. check_call finds an operation's
 * grants, keeps those that match the origin and window glob, and returns pointers into the set, so
 * the set must outlive each Admission.
 */
#include "config/capabilities.h"

#include <glib.h>

#include <initializer_list>

namespace vm::config {

namespace {

using shell::Scope;
using shell::ScopeEntry;

// The operations the page may call. Every grant names the window "main" and
// the program's own page; the number is a command scope, where one applies.
struct Allowed {
  const char* key;
  // Key into command_scopes; it is empty when the operation has no command scope.
  std::optional<int> scope;
};

// The product's web server, which answers the version check.
constexpr const char* kWebServer = "https://velmarinth.app/*";
constexpr const char* kWebServerHosts = "https://*.velmarinth.app/*";

// Each key is the plugin and the operation joined by "|", the same form check_call builds.
constexpr std::initializer_list<Allowed> kAllowed = {
    // application
    {"app|name", {}},
    {"app|version", {}},
    {"app|identifier", {}},
    // clipboard text
    {"clipboard-manager|read_text", {}},
    {"clipboard-manager|write_text", {}},
    // native dialogs
    {"dialog|open", {}},
    {"dialog|message", {}},
    // drag-out
    {"drag|start_drag", {}},
    // file access
    {"fs|exists", {}},
    {"fs|read_text_file", {}},
    {"fs|read_file", {}},
    {"fs|write_text_file", {}},
    {"fs|write_file", {}},
    {"fs|stat", {}},
    {"fs|lstat", {}},
    {"fs|rename", {}},
    {"fs|mkdir", {}},
    {"fs|read_dir", {}},
    {"fs|remove", {}},
    {"fs|copy_file", {}},
    {"fs|open", {}},
    {"fs|seek", {}},
    {"fs|read", {}},
    {"fs|watch", {}},
    {"fs|unwatch", {}},
    // HTTP requests
    {"http|fetch", 2},
    {"http|fetch_cancel", 3},
    {"http|fetch_send", 4},
    {"http|fetch_read_body", 5},
    {"http|fetch_cancel_body", 6},
    // video player
    {"mpv|start", {}},
    {"mpv|stop", {}},
    {"mpv|command", {}},
    {"mpv|get_property", {}},
    {"mpv|set_property", {}},
    {"mpv|set_video_margin_ratio", {}},
    // opener
    {"opener|open_path", 1},
    {"opener|open_url", {}},
    {"opener|reveal_item_in_dir", {}},
    // paths
    {"path|resolve_directory", {}},
    {"path|join", {}},
    {"path|basename", {}},
    {"path|dirname", {}},
    {"path|extname", {}},
    {"path|is_absolute", {}},
    {"path|normalize", {}},
    {"path|resolve", {}},
    // resources
    {"resources|close", {}},
    // store
    {"store|load", {}},
    {"store|get_store", {}},
    {"store|get", {}},
    {"store|set", {}},
    {"store|has", {}},
    {"store|delete", {}},
    {"store|clear", {}},
    {"store|reset", {}},
    {"store|keys", {}},
    {"store|values", {}},
    {"store|entries", {}},
    {"store|length", {}},
    {"store|reload", {}},
    {"store|save", {}},
    // web views
    {"webview|set_webview_focus", {}},
    // windows
    {"window|minimize", {}},
    {"window|toggle_maximize", {}},
    {"window|internal_toggle_maximize", {}},
    {"window|close", {}},
    {"window|is_maximized", {}},
    {"window|start_dragging", {}},
    {"window|start_resize_dragging", {}},
};

// Shared by command scopes 2 to 6, the HTTP fetch operations: only the two server URL patterns
// above.
Scope http_scope() {
  return Scope{{{ScopeEntry::Kind::Url, kWebServer}, {ScopeEntry::Kind::Url, kWebServerHosts}}, {}};
}

std::string videos_dir() {
  const char* videos = g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS);
  if (videos != nullptr) return videos;
  // g_build_filename allocates its result, so the result is copied and then freed.
  char* fallback = g_build_filename(g_get_home_dir(), "Videos", nullptr);
  std::string out = fallback;
  g_free(fallback);
  return out;
}

// "**" matches any run of characters, slashes included, and "*" matches a run within one path
// segment; every other character must match itself, and the whole text must be used up.
bool glob_at(std::string_view p, std::string_view t) {
  while (!p.empty()) {
    if (p.substr(0, 2) == "**") {
      const std::string_view rest = p.substr(2);
      for (std::size_t i = 0; i <= t.size(); ++i) {
        if (glob_at(rest, t.substr(i))) return true;
      }
      return false;
    }
    if (p.front() == '*') {
      const std::string_view rest = p.substr(1);
      for (std::size_t i = 0; i <= t.size(); ++i) {
        if (glob_at(rest, t.substr(i))) return true;
        if (i < t.size() && t[i] == '/') return false;
      }
      return false;
    }
    if (t.empty() || p.front() != t.front()) return false;
    p.remove_prefix(1);
    t.remove_prefix(1);
  }
  return t.empty();
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) { return glob_at(pattern, text); }

CapabilitySet build_capability_set() {
  CapabilitySet set;
  for (const Allowed& allowed : kAllowed) {
    set.allowed[allowed.key].push_back(Grant{{"main"}, {}, OriginKind::Local, allowed.scope});
  }
  // Scope 1, used by opener open_path, is the single path entry "**".
  set.command_scopes[1] = Scope{{{ScopeEntry::Kind::Path, "**"}}, {}};
  for (int number = 2; number <= 6; ++number) set.command_scopes[number] = http_scope();

  // fs gets the glob "**" plus path entries for the user's Videos folder and its direct entries.
  const std::string videos = videos_dir();
  Scope files;
  files.allow.push_back({ScopeEntry::Kind::Glob, "**"});
  for (int copy = 0; copy < 2; ++copy) {
    files.allow.push_back({ScopeEntry::Kind::Path, videos});
    files.allow.push_back({ScopeEntry::Kind::Path, videos + "/*"});
  }
  set.global_scopes["fs"] = std::move(files);
  set.global_scopes["opener"] = Scope{{{ScopeEntry::Kind::Url, "mailto:*"},
                                       {ScopeEntry::Kind::Url, "tel:*"},
                                       {ScopeEntry::Kind::Url, "http://*"},
                                       {ScopeEntry::Kind::Url, "https://*"}},
                                      {}};
  return set;
}

Result<Admission> check_call(const CapabilitySet& set, std::string_view plugin, std::string_view operation,
                             std::string_view window_label, OriginKind origin) {
  const std::string key = std::string(plugin) + "|" + std::string(operation);
  // Example: plugin "fs" and operation "stat" give the key "fs|stat", and every refusal starts
  // with "plugin:fs|stat not allowed".
  const std::string refusal = "plugin:" + key + " not allowed";
  const auto found = set.allowed.find(key);
  if (found == set.allowed.end()) return fail(refusal + ": the operation is not in the capability set");

  Admission admission;
  bool matched = false;
  for (const Grant& grant : found->second) {
    // A grant counts only for the same origin kind and when one of its window globs matches the
    // label; each matching grant that has a scope adds that command scope.
    if (grant.origin != origin) continue;
    bool window_ok = false;
    for (const std::string& glob : grant.windows) window_ok = window_ok || glob_match(glob, window_label);
    if (!window_ok) continue;
    matched = true;
    if (grant.scope) {
      const auto scope = set.command_scopes.find(*grant.scope);
      if (scope != set.command_scopes.end()) admission.command_scopes.push_back(&scope->second);
    }
  }
  // A known operation with no matching grant is refused with the window label, plus a remote note
  // for remote origins.
  if (!matched) {
    return fail(refusal + " on window \"" + std::string(window_label) + "\"" +
                (origin == OriginKind::Remote ? " from a remote origin" : ""));
  }
  // The global scope is chosen by plugin alone, after the grants have passed; for "fs" it is the
  // files scope built above.
  const auto global = set.global_scopes.find(plugin);
  if (global != set.global_scopes.end()) admission.global_scope = &global->second;
  return admission;
}

}  // namespace vm::config
