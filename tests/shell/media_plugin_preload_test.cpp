// The plug-in files loaded early into the web process, against the GStreamer
// installed here: a name that no longer matches a file would load nothing.
#include <dlfcn.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "shell/web_process/media_plugin_preload.h"

namespace vm::test {
namespace {

TEST(MediaPluginPreload, NamesFilesInTheFolderBesideGStreamer) {
  const auto files = shell::media_plugin_files("/usr/lib/x86_64-linux-gnu/libgstreamer-1.0.so.0");
  ASSERT_FALSE(files.empty());
  for (const auto& file : files)
    EXPECT_TRUE(file.starts_with("/usr/lib/x86_64-linux-gnu/gstreamer-1.0/libgst")) << file;
  EXPECT_TRUE(shell::media_plugin_files("libgstreamer-1.0.so.0").empty());
  EXPECT_TRUE(shell::media_plugin_files("/libgstreamer-1.0.so.0").empty());
}

TEST(MediaPluginPreload, EveryFileIsAnInstalledPlugin) {
  void* gstreamer = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(gstreamer, nullptr) << dlerror();
  Dl_info info{};
  ASSERT_NE(dladdr(dlsym(gstreamer, "gst_init_check"), &info), 0);
  for (const auto& file : shell::media_plugin_files(info.dli_fname)) {
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
  }
  dlclose(gstreamer);
}

}  // namespace
}  // namespace vm::test
