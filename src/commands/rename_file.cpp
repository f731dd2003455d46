/*
 * Renames a file within its own folder. The new name is trimmed and checked, gets the old
 * extension when it lacks it, and is joined to the old folder. move_into_place then moves the file
 * there without ever replacing one, all inside guard_file_command, so an exception becomes the
 * "Failed to rename file: " text.
 */
#include "commands/rename_file.h"

#include <cerrno>

#include "commands/move_into_place.h"
#include "core/files.h"
#include "core/os_error.h"
#include "core/path_ops.h"

namespace vm {

namespace {

constexpr std::string_view kFailed = "Failed to rename file: ";

// The new name with the current file's extension added unless it already
// ends with it, compared without regard to case.
std::string final_name(std::string_view file_path, std::string_view name) {
  const std::optional<std::string_view> extension = path_extension(file_path);
  if (!extension || extension->empty()) return std::string(name);
  const std::string dotted = "." + std::string(*extension);
  const std::string lower_name = to_lower_case(name);
  const std::string lower_dotted = to_lower_case(dotted);
  if (lower_name.ends_with(lower_dotted)) return std::string(name);
  return std::string(name) + dotted;
}

Result<std::string> rename_file_unguarded(const std::string& file_path, const std::string& new_name) {
  const std::optional<std::string_view> parent = path_parent(file_path);
  if (!parent) return fail("File has no parent directory");
  const std::string_view name = trim_white_space(new_name);
  if (name.empty()) return fail("New name cannot be empty");
  if (name.find_first_of("/\\") != std::string_view::npos) return fail("New name cannot contain path separators");

  const std::string target = path_join(*parent, final_name(file_path, name));
  // Checked before any system call, which would read the C string only up to the NUL; a NUL in the
  // new name reaches target through the joined name.
  if (has_nul(file_path) || has_nul(target)) return fail(std::string(kFailed) + os_error_text(EINVAL));
  return move_into_place(file_path, target, "A file with that name already exists", kFailed);
}

}  // namespace

Result<std::string> rename_file(const std::string& file_path, const std::string& new_name) {
  return guard_file_command(kFailed, [&] { return rename_file_unguarded(file_path, new_name); });
}

}  // namespace vm
