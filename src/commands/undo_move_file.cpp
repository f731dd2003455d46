/*
 * Moves a file from its folder into that folder's parent under the same name. It uses
 * move_into_place, which never replaces a file, inside guard_file_command.
 */
#include "commands/undo_move_file.h"

#include <cerrno>

#include "commands/move_into_place.h"
#include "core/files.h"
#include "core/os_error.h"
#include "core/path_ops.h"

namespace vm {

namespace {

constexpr std::string_view kFailed = "Failed to restore file: ";

Result<std::string> undo_unguarded(const std::string& file_path) {
  const std::optional<std::string_view> parent = path_parent(file_path);
  if (!parent) return fail("File has no parent directory");
  const std::optional<std::string_view> grandparent = path_parent(*parent);
  if (!grandparent) return fail("Folder has no parent directory");
  const std::optional<std::string_view> name = path_file_name(file_path);
  if (!name) return fail("File has no filename");

  // Example: "/m/sub/a.mp4" has parent "/m/sub", grandparent "/m" and target "/m/a.mp4".
  const std::string target = path_join(*grandparent, *name);
  // Only the source is tested for a NUL, because the target is built from its parts.
  if (has_nul(file_path)) return fail(std::string(kFailed) + os_error_text(EINVAL));
  return move_into_place(file_path, target, "A file with that name already exists in the original folder", kFailed);
}

}  // namespace

Result<std::string> undo_move_file(const std::string& file_path) {
  return guard_file_command(kFailed, [&] { return undo_unguarded(file_path); });
}

}  // namespace vm
