// copy_file_to_clipboard: puts one file on the system clipboard as a file
// list, so it can be pasted into a file manager.
#pragma once

#include <string>

#include "commands/clipboard_writer.h"
#include "core/result.h"

namespace vm {

// Fails with "Not a file: " + the path exactly as sent when the path (symbolic
// links followed) is not a regular file, a NUL byte included; otherwise hands
// the writer a list of that one path, unchanged, and fails with
// "Failed to copy file: " + the writer's error text. Never throws.
Result<void> copy_file_to_clipboard(const std::string& file_path, ClipboardWriter& clipboard);

}  // namespace vm
