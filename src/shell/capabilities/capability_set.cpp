/*
 * Turns the capability file's JSON into a CapabilitySet and checks plug-in calls against it.
 * Resolution reads the window globs and origin that all grants share, resolves the numbered
 * command scopes and the per-plug-in global scopes with "$NAME" substituted, then expands each
 * listed operation into a grant under "plugin|operation". check_call keeps the grants whose origin
 * and window fit and returns pointers into the set, so the set must outlive every Admission taken
 * from it.
 */
#include "shell/capabilities/capability_set.h"

#include <cctype>
#include <charconv>

#include <nlohmann/json.hpp>

#include "shell/capabilities/glob.h"

namespace vm::shell {

namespace {

using nlohmann::json;

Result<std::string> substitute(const std::string& pattern, const std::map<std::string, std::string>& variables) {
  std::string out;
  for (std::size_t at = 0; at < pattern.size();) {
    if (pattern[at] != '$') {
      out.push_back(pattern[at++]);
      continue;
    }
    std::size_t end = at + 1;
    while (end < pattern.size() && (std::isupper(static_cast<unsigned char>(pattern[end])) || pattern[end] == '_')) {
      ++end;
    }
    const auto value = variables.find(pattern.substr(at + 1, end - at - 1));
    if (value == variables.end()) return fail("unknown variable in scope pattern " + pattern);
    out += value->second;
    at = end;
  }
  return out;
}

Result<ScopeEntry> scope_entry(const json& entry, const std::map<std::string, std::string>& variables) {
  ScopeEntry out;
  const json* pattern = &entry;
  // Only an object with exactly one key, "path" or "url", is unwrapped. Any other object stays the
  // pattern and fails the string check below.
  if (entry.is_object() && entry.size() == 1 && entry.contains("path")) {
    out.kind = ScopeEntry::Kind::Path;
    pattern = &entry["path"];
  } else if (entry.is_object() && entry.size() == 1 && entry.contains("url")) {
    out.kind = ScopeEntry::Kind::Url;
    pattern = &entry["url"];
  }
  if (!pattern->is_string()) return fail("a scope entry is a glob, {\"path\": glob} or {\"url\": pattern}");
  auto text = substitute(pattern->get<std::string>(), variables);
  if (!text) return fail(text.error());
  out.pattern = std::move(text.value());
  return out;
}

Result<Scope> scope(const json& value, const std::map<std::string, std::string>& variables) {
  if (!value.is_object()) return fail("a scope is an object with \"allow\" and \"deny\" lists");
  Scope out;
  // Both lists are optional and a missing one stays empty. A scope with no allow entry therefore
  // never admits anything by itself.
  for (const auto& [name, list] : {std::pair{"allow", &out.allow}, std::pair{"deny", &out.deny}}) {
    const auto found = value.find(name);
    if (found == value.end()) continue;
    if (!found->is_array()) return fail(std::string("a scope's \"") + name + "\" is a list");
    for (const json& item : *found) {
      auto entry = scope_entry(item, variables);
      if (!entry) return fail(entry.error());
      list->push_back(std::move(entry.value()));
    }
  }
  return out;
}

}  // namespace

Result<CapabilitySet> resolve_capabilities(std::string_view file, const std::map<std::string, std::string>& variables) {
  // Parses without exceptions. Malformed text comes back discarded and is refused like any
  // non-object.
  const json doc = json::parse(file, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("the capability file is not a JSON object");
  // Missing "windows" and "operations" default to empty, and such a file resolves to a set that
  // admits no call.
  const json windows = doc.value("windows", json::array());
  const json operations = doc.value("operations", json::object());
  if (!windows.is_array() || !operations.is_object()) return fail("the capability file names no windows or operations");
  Grant base;
  for (const json& window : windows) {
    if (!window.is_string()) return fail("a window label glob is a text");
    base.windows.push_back(window.get<std::string>());
  }
  // Only the exact text "local" makes the grants local. A missing or different origin makes them
  // remote.
  base.origin = doc.value("origin", std::string()) == "local" ? OriginKind::Local : OriginKind::Remote;

  const json command_scopes = doc.value("commandScopes", json::object());
  const json global_scopes = doc.value("globalScopes", json::object());
  if (!command_scopes.is_object() || !global_scopes.is_object()) return fail("the scopes are objects");
  CapabilitySet set;
  // Command scopes are resolved before the operations, so each operation's scope number can be
  // checked against them.
  for (const auto& [name, value] : command_scopes.items()) {
    int number = 0;
    // The whole key must parse as an int, so "3" is scope 3 while "3a" is refused. "3" and "03"
    // land on the same number, and the key that comes later in the object's sorted key order wins.
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (error != std::errc() || end != name.data() + name.size()) return fail("a command scope is numbered");
    auto resolved = scope(value, variables);
    if (!resolved) return fail(resolved.error());
    set.command_scopes[number] = std::move(resolved.value());
  }
  for (const auto& [plugin, value] : global_scopes.items()) {
    auto resolved = scope(value, variables);
    if (!resolved) return fail(resolved.error());
    set.global_scopes[plugin] = std::move(resolved.value());
  }
  for (const auto& [plugin, list] : operations.items()) {
    if (!list.is_array()) return fail("the operations of " + plugin + " are a list");
    for (const json& item : list) {
      // Each operation starts from the shared windows and origin. A key listed twice gets two
      // grants.
      Grant grant = base;
      // An item is either the bare operation name or an object carrying that name under
      // "operation".
      const json& name = item.is_object() ? item.value("operation", json()) : item;
      if (!name.is_string()) return fail("an operation of " + plugin + " has no name");
      if (item.is_object() && item.contains("scope")) {
        // The scope must be an integer that names a command scope defined above. Otherwise the
        // whole file is refused.
        if (!item["scope"].is_number_integer() || !set.command_scopes.contains(item["scope"].get<int>())) {
          return fail("the operation " + plugin + "|" + name.get<std::string>() + " names an undefined scope");
        }
        grant.scope = item["scope"].get<int>();
      }
      set.allowed[plugin + "|" + name.get<std::string>()].push_back(std::move(grant));
    }
  }
  return set;
}

Result<Admission> check_call(const CapabilitySet& set, std::string_view plugin, std::string_view operation,
                             std::string_view window_label, OriginKind origin) {
  const std::string key = std::string(plugin) + "|" + std::string(operation);
  const std::string refusal = "plugin:" + key + " not allowed";
  const auto found = set.allowed.find(key);
  if (found == set.allowed.end()) return fail(refusal + ": the operation is not in the capability set");

  Admission admission;
  bool matched = false;
  // Every fitting grant is gathered, not just the first, so one admission can carry several
  // command scopes.
  for (const Grant& grant : found->second) {
    if (grant.origin != origin) continue;
    bool window_ok = false;
    // Window globs use the default matcher, where a single "*" stops at "/". A grant with no
    // window globs never matches.
    for (const std::string& glob : grant.windows) window_ok = window_ok || glob_match(glob, window_label);
    if (!window_ok) continue;
    matched = true;
    if (grant.scope) admission.command_scopes.push_back(&set.command_scopes.at(*grant.scope));
  }
  if (!matched) {
    return fail(refusal + " on window \"" + std::string(window_label) + "\"" +
                (origin == OriginKind::Remote ? " from a remote origin" : ""));
  }
  // The plug-in's global scope comes with every admitted call, whichever grant matched.
  const auto global = set.global_scopes.find(plugin);
  if (global != set.global_scopes.end()) admission.global_scope = &global->second;
  return admission;
}

}  // namespace vm::shell
