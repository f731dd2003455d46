// Which plug-in operations the page may call, from which window and origin,
// and the scopes handed to the plug-in. The program's own commands are not
// in the set: they are never refused by it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "shell/plugin.h"

namespace vm::config {

enum class OriginKind { Local, Remote };

struct Grant {
  std::vector<std::string> windows;   // window-label globs
  std::vector<std::string> webviews;  // web-view-label globs (empty: any)
  OriginKind origin = OriginKind::Local;
  std::optional<int> scope;  // a command scope number
};

struct CapabilitySet {
  // "<plugin>|<operation>" -> its grants.
  std::map<std::string, std::vector<Grant>, std::less<>> allowed;
  std::map<int, shell::Scope> command_scopes;
  std::map<std::string, shell::Scope, std::less<>> global_scopes;
};

struct Admission {
  std::vector<const shell::Scope*> command_scopes;
  const shell::Scope* global_scope = nullptr;
};

CapabilitySet build_capability_set();

// Admits the call or answers the refusal text, which names the operation.
Result<Admission> check_call(const CapabilitySet& set, std::string_view plugin, std::string_view operation,
                             std::string_view window_label, OriginKind origin);

// Glob match with "*" (no "/") and "**" (anything).
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace vm::config
