// A test seam of the file commands: a step between a command's test of the
// target and its rename.
#pragma once

#include <functional>

namespace vm {

// Runs between a command's test of the target and its rename; empty outside
// tests. Lets a test create the target in that window.
void set_before_rename_hook(std::function<void()> hook);
void run_before_rename_hook();

}  // namespace vm
