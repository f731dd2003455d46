/*
 * Validates the folder name, creates the folder beside the file and moves the file into it through
 * move_into_place, which never replaces an existing file. move_file_to_folder runs the work inside
 * guard_file_command, so exceptions become "Failed to move file: " results. The folder is created
 * before the file name is read, so a later failure leaves the folder in place.
 */
#include "commands/move_file_to_folder.h"

#include <cerrno>

#include "commands/move_into_place.h"
#include "core/files.h"
#include "core/os_error.h"
#include "core/path_ops.h"

namespace vm {

namespace {

constexpr std::string_view kFailed = "Failed to move file: ";

Result<std::string> move_unguarded(const std::string& file_path, const std::string& folder_name) {
  const std::optional<std::string_view> parent = path_parent(file_path);
  if (!parent) return fail("File has no parent directory");

  const std::string cleaned = clean_folder_name(folder_name);
  // The name is tested after cleaning: " /reject/ " becomes "reject" and passes, while "a/b" keeps
  // its inner "/" and fails.
  if (cleaned.empty() || cleaned == "." || cleaned == ".." || cleaned.find_first_of("/\\") != std::string::npos ||
      has_nul(cleaned)) {
    return fail("Invalid folder name: " + cleaned);
  }
  // This test comes before create_dir_all, so such a path creates no folder.
  if (has_nul(file_path)) return fail(move_error_text(EINVAL));

  const std::string folder = path_join(*parent, cleaned);
  if (const int error = create_dir_all(folder); error != 0) {
    return fail("Failed to create destination folder: " + os_error_text(error));
  }

  const std::optional<std::string_view> name = path_file_name(file_path);
  if (!name) return fail("File has no filename");
  const std::string target = path_join(folder, *name);
  return move_into_place(file_path, target, "A file with that name already exists in the destination folder", kFailed);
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
  return guard_file_command(kFailed, [&] { return move_unguarded(file_path, folder_name); });
}

}  // namespace vm
