#include "commands/move_file_to_folder.h"

#include <cerrno>
#include <exception>

#include "commands/rename_hook.h"
#include "core/files.h"
#include "core/no_replace_rename.h"
#include "core/os_error.h"
#include "core/path_ops.h"

namespace vm {

namespace {

constexpr std::string_view kFailed = "Failed to move file: ";

Result<std::string> move_unguarded(const std::string& file_path, const std::string& folder_name) {
  const std::optional<std::string_view> parent = path_parent(file_path);
  if (!parent) return fail("File has no parent directory");

  const std::string cleaned = clean_folder_name(folder_name);
  if (cleaned.empty() || cleaned == "." || cleaned == ".." || cleaned.find_first_of("/\\") != std::string::npos ||
      has_nul(cleaned)) {
    return fail("Invalid folder name: " + cleaned);
  }
  if (has_nul(file_path)) return fail(move_error_text(EINVAL));

  const std::string folder = path_join(*parent, cleaned);
  if (const int error = create_dir_all(folder); error != 0) {
    return fail("Failed to create destination folder: " + os_error_text(error));
  }

  const std::optional<std::string_view> name = path_file_name(file_path);
  if (!name) return fail("File has no filename");
  const std::string target = path_join(folder, *name);
  if (const auto found = path_exists(target); found && found.value())
    return fail("A file with that name already exists in the destination folder");

  run_before_rename_hook();
  const int error = rename_no_replace(file_path, target);
  if (error == EEXIST) return fail("A file with that name already exists in the destination folder");
  if (error != 0) return fail(move_error_text(error));
  return target;
}

}  // namespace

std::string clean_folder_name(std::string_view folder_name) {
  std::string_view name = trim_white_space(folder_name);
  while (!name.empty() && (name.front() == '/' || name.front() == '\\')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
  return std::string(name);
}

std::string move_error_text(int error_number) { return std::string(kFailed) + os_error_text(error_number); }

Result<std::string> move_file_to_folder(const std::string& file_path, const std::string& folder_name) {
  try {
    return move_unguarded(file_path, folder_name);
  } catch (const std::exception& e) {
    return fail(std::string(kFailed) + e.what());
  } catch (...) {
    return fail(std::string(kFailed) + "unexpected error");
  }
}

}  // namespace vm
