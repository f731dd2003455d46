#include "commands/undo_move_file.h"

#include <cerrno>
#include <exception>

#include "commands/rename_hook.h"
#include "core/files.h"
#include "core/no_replace_rename.h"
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

  const std::string target = path_join(*grandparent, *name);
  if (has_nul(file_path)) return fail(std::string(kFailed) + os_error_text(EINVAL));
  if (const auto found = path_exists(target); found && found.value())
    return fail("A file with that name already exists in the original folder");

  run_before_rename_hook();
  const int error = rename_no_replace(file_path, target);
  if (error == EEXIST) return fail("A file with that name already exists in the original folder");
  if (error != 0) return fail(std::string(kFailed) + os_error_text(error));
  return target;
}

}  // namespace

Result<std::string> undo_move_file(const std::string& file_path) {
  try {
    return undo_unguarded(file_path);
  } catch (const std::exception& e) {
    return fail(std::string(kFailed) + e.what());
  } catch (...) {
    return fail(std::string(kFailed) + "unexpected error");
  }
}

}  // namespace vm
