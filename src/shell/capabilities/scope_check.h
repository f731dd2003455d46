// Applies the scopes the capability set hands to a plug-in: a path or web
// address is admitted when it matches an allow entry and no deny entry.
// With no allow entry at all, nothing is admitted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "shell/capabilities/scope.h"

namespace vm::shell {

struct CallContext;

// A web-address pattern "scheme://host[:port]/path" matched part by part
// against a parsed address, so "*" in the host can never swallow a path and a
// user-info part never passes. A pattern without a path admits every path;
// query and fragment are not compared.
bool url_pattern_match(std::string_view pattern, std::string_view url);

// The path a scope judges for `path`: absolute (a relative path is taken
// from the current folder, as the system takes it), with repeated "/", "."
// and ".." taken out and no "/" at the end. "/v/a/../../etc" is "/etc", so
// ".." can't climb out of an allowed folder or round a denied one. Links are
// not resolved: that would need the file system.
std::string scope_path(std::string_view path);

// Path entries (bare globs and {"path": glob}) of the command scopes and the
// global scope, matched against scope_path(path).
Result<void> check_path_scope(const CallContext& context, std::string_view path);

// {"url": pattern} entries of the given scopes.
Result<void> check_url_scope(const std::vector<const Scope*>& scopes, std::string_view url);

}  // namespace vm::shell
