/*
 * Sets what the web view's helper processes inherit: a two-arena malloc limit, CPU painting when
 * no render node is found, and no GL video sink. Each setenv passes 0 as overwrite, so a value
 * already present is kept.
 */
#include "app/web_process_environment.h"

#include <malloc.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace vm::app {

namespace {

constexpr int kMallocArenas = 2;

}  // namespace

bool has_render_node(const std::filesystem::path& dri_folder) {
  std::error_code error;
  // An error, such as a missing folder, ends the scan quietly and counts as no render node.
  for (std::filesystem::directory_iterator it(dri_folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

void prepare_web_process_environment(const std::filesystem::path& dri_folder) {
  if (std::getenv("MALLOC_ARENA_MAX") == nullptr) {
    // This process read its malloc settings before main: set its own limit too.
    mallopt(M_ARENA_MAX, kMallocArenas);
    setenv("MALLOC_ARENA_MAX", std::to_string(kMallocArenas).c_str(), 0);
  }
  if (!has_render_node(dri_folder)) setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
  setenv("WEBKIT_GST_DISABLE_GL_SINK", "1", 0);
}

}  // namespace vm::app
