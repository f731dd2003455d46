// The steps the file commands share: the move of a file to its new path that
// never replaces a file, the guard that turns an exception into the command's
// failure text, and a test seam between the test of the target and the rename.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vm {

// Moves `from` to `to` without replacing anything and answers `to`. A target
// that is there already, seen before the rename or refused by it, fails with
// `exists`; any other failure with `failed` followed by the system's text.
Result<std::string> move_into_place(const std::string& from, const std::string& to, std::string_view exists,
                                    std::string_view failed);

// Runs a file command's `body`; an exception becomes `failed` followed by
// what it says.
Result<std::string> guard_file_command(std::string_view failed, const std::function<Result<std::string>()>& body);

// Runs between a command's test of the target and its rename; empty outside
// tests. Lets a test create the target in that window.
void set_before_rename_hook(std::function<void()> hook);
void run_before_rename_hook();

}  // namespace vm
