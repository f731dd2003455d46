/*
 * Checks that the path is a regular file before giving the writer a one-path list; writer errors
 * and exceptions gain the "Failed to copy file: " prefix, while "Not a file" never reaches the
 * writer.
 */
#include "commands/copy_file_to_clipboard.h"

#include <exception>

#include "core/files.h"

namespace vm {

Result<void> copy_file_to_clipboard(const std::string& file_path, ClipboardWriter& clipboard) {
  constexpr std::string_view kFailed = "Failed to copy file: ";
  try {
    if (!is_regular_file(file_path)) return fail("Not a file: " + file_path);
    Result<void> written = clipboard.set_files({file_path});
    if (!written) return fail(std::string(kFailed) + written.error());
    return {};
  } catch (const std::exception& e) {
    return fail(std::string(kFailed) + e.what());
  } catch (...) {
    return fail(std::string(kFailed) + "unexpected error");
  }
}

}  // namespace vm
