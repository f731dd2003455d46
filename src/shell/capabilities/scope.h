// Scopes: the paths and web addresses a plug-in may touch on the page's
// behalf. An entry is written as the capability file writes it: a bare glob,
// {"path": glob} or {"url": pattern}.
#pragma once

#include <string>
#include <vector>

namespace vm::shell {

struct ScopeEntry {
  enum class Kind { Glob, Path, Url } kind = Kind::Glob;
  std::string pattern;
};

struct Scope {
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;
};

}  // namespace vm::shell
