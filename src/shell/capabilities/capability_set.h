// Which plug-in operations the page may call, from which window and origin,
// and the scopes each admitted call hands to its plug-in. The set is resolved
// from the capability file that the configuration carries. The program's own
// commands are not in it: they are never refused by it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "shell/capabilities/scope.h"

namespace vm::shell {

enum class OriginKind { Local, Remote };

struct Grant {
  std::vector<std::string> windows;  // window-label globs
  OriginKind origin = OriginKind::Local;
  std::optional<int> scope;  // a command scope number
};

struct CapabilitySet {
  // "<plugin>|<operation>" -> its grants.
  std::map<std::string, std::vector<Grant>, std::less<>> allowed;
  std::map<int, Scope> command_scopes;
  std::map<std::string, Scope, std::less<>> global_scopes;
};

// Resolves a capability file (JSON text; see src/config/capabilities.json):
// "$NAME" in a scope pattern is replaced by variables["NAME"]. A file that
// does not have that shape, an unknown variable or a grant of a command scope
// the file does not define is an error.
Result<CapabilitySet> resolve_capabilities(std::string_view file, const std::map<std::string, std::string>& variables);

struct Admission {
  std::vector<const Scope*> command_scopes;  // of the matching grants
  const Scope* global_scope = nullptr;       // the plug-in's, if it has one
};

// Admits the call or answers the refusal text, which names the operation.
Result<Admission> check_call(const CapabilitySet& set, std::string_view plugin, std::string_view operation,
                             std::string_view window_label, OriginKind origin);

}  // namespace vm::shell
