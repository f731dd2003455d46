// The web processes paint with the CPU painter only where GL can't use a GPU,
// and a value the user set in the environment is kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/web_process_environment.h"

namespace {

namespace fs = std::filesystem;
using vm::app::has_render_node;
using vm::app::prepare_web_process_environment;

// A fresh empty folder made with mkdtemp under the system temp directory and removed with
// everything in it when the object goes; copying is deleted so one folder is never removed twice.
struct TempFolder {
  fs::path path;
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "vm-dri-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

TEST(WebProcessEnvironment, FindsARenderNodeAmongTheDeviceNodes) {
  struct Case {
    std::vector<std::string> names;
    bool expected;
  };
  const std::vector<Case> cases = {
      {{}, false},
      {{"card0"}, false},
      {{"card0", "renderD128"}, true},
      {{"by-path", "renderD129"}, true},
  };
  // Each case gets its own folder, so entries from one case never show up in the next.
  for (const auto& [names, expected] : cases) {
    TempFolder dri;
    // Only the names differ between cases: a renderD entry counts as a render node, while card0
    // and by-path alone do not.
    for (const auto& name : names) std::ofstream(dri.path / name) << "";
    EXPECT_EQ(has_render_node(dri.path), expected) << names.size() << " entries";
  }
  // A folder that does not exist answers false.
  EXPECT_FALSE(has_render_node("/nonexistent-vm/dri"));
}

TEST(WebProcessEnvironment, ChoosesTheCpuPainterOnlyWithoutAGpuAndKeepsTheUsersValues) {
  TempFolder without;
  TempFolder with;
  std::ofstream(with.path / "renderD128") << "";

  // Start from a known state: no CPU-rendering variable, and a MALLOC_ARENA_MAX of 4 standing for
  // a value the user set, which must survive.
  unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  setenv("MALLOC_ARENA_MAX", "4", 1);
  prepare_web_process_environment(with.path);
  EXPECT_EQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), nullptr);
  EXPECT_STREQ(std::getenv("MALLOC_ARENA_MAX"), "4");

  // Without a render node the CPU painter is switched on with "1".
  prepare_web_process_environment(without.path);
  EXPECT_STREQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "1");

  // A value already set is kept even when it is "0"; with MALLOC_ARENA_MAX now unset, the call
  // fills in 2.
  setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0", 1);
  unsetenv("MALLOC_ARENA_MAX");
  prepare_web_process_environment(without.path);
  EXPECT_STREQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "0");
  EXPECT_STREQ(std::getenv("MALLOC_ARENA_MAX"), "2");
}

}  // namespace
