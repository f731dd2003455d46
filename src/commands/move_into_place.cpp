/*
 * Performs a no-replace move and wraps commands so exceptions become failures. move_into_place
 * tests the target first for a quick answer, then runs the rename hook and renames with
 * rename_no_replace, which still refuses a target that appears in between; both cases give the
 * same exists text, and success answers the target path. guard_file_command prefixes any exception
 * text with the command's failure prefix.
 */
#include "commands/move_into_place.h"

#include <cerrno>
#include <exception>
#include <utility>

#include "core/files.h"
#include "core/no_replace_rename.h"
#include "core/os_error.h"

namespace vm {

namespace {

std::function<void()>& before_rename_hook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

Result<std::string> move_into_place(const std::string& from, const std::string& to, std::string_view exists,
                                    std::string_view failed) {
  if (const auto found = path_exists(to); found && found.value()) return fail(std::string(exists));
  run_before_rename_hook();
  const int error = rename_no_replace(from, to);
  if (error == EEXIST) return fail(std::string(exists));
  if (error != 0) return fail(std::string(failed) + os_error_text(error));
  return to;
}

Result<std::string> guard_file_command(std::string_view failed, const std::function<Result<std::string>()>& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return fail(std::string(failed) + e.what());
  } catch (...) {
    return fail(std::string(failed) + "unexpected error");
  }
}

void set_before_rename_hook(std::function<void()> hook) { before_rename_hook() = std::move(hook); }

void run_before_rename_hook() {
  if (before_rename_hook()) before_rename_hook()();
}

}  // namespace vm
