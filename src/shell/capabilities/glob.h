// The one glob matcher of the program: window labels, path scopes and the
// parts of web-address patterns.
#pragma once

#include <string_view>

namespace vm::shell {

// How far a single "*" reaches. A run of two or more stars always matches
// any run of characters.
enum class GlobStar {
  StopsAtSlash,  // paths and labels: "*" matches a run without "/"
  CrossesSlash,  // web-address parts: "*" matches any run
};

// "*" and "**" as above, "?" one character but "/", anything else itself.
bool glob_match(std::string_view pattern, std::string_view text, GlobStar star = GlobStar::StopsAtSlash);

}  // namespace vm::shell
