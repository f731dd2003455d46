#include "shell/capabilities/glob.h"

namespace vm::shell {

// Patterns are ours and hold few stars, so the plain recursion stays cheap.
bool glob_match(std::string_view p, std::string_view t, GlobStar star) {
  while (!p.empty()) {
    if (p[0] == '*') {
      const bool any = star == GlobStar::CrossesSlash || (p.size() > 1 && p[1] == '*');
      while (!p.empty() && p[0] == '*') p.remove_prefix(1);
      for (std::size_t i = 0; i <= t.size(); ++i) {
        if (glob_match(p, t.substr(i), star)) return true;
        if (i < t.size() && !any && t[i] == '/') return false;
      }
      return false;
    }
    if (t.empty()) return false;
    if (p[0] == '?' ? t[0] == '/' : p[0] != t[0]) return false;
    p.remove_prefix(1);
    t.remove_prefix(1);
  }
  return t.empty();
}

}  // namespace vm::shell
