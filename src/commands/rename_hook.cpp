/*
 * Keeps one process-wide hook in a function-local static; running it while it is empty does
 * nothing.
 */
#include "commands/rename_hook.h"

#include <utility>

namespace vm {

namespace {

std::function<void()>& before_rename_hook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void set_before_rename_hook(std::function<void()> hook) { before_rename_hook() = std::move(hook); }

void run_before_rename_hook() {
  if (before_rename_hook()) before_rename_hook()();
}

}  // namespace vm
