#include "shell/web_process/media_plugin_preload.h"

#include <dlfcn.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "shell/web_process/decoder_threads.h"

namespace vm::shell {
namespace {

constexpr std::array<std::string_view, 16> kPlugins{
    "coreelements",    "typefindfunctions", "playback",    "app",         "isomp4",       "matroska",      "libav",
    "videoparsersbad", "videoconvertscale", "videofilter", "deinterlace", "audioconvert", "audioresample", "audiofx",
    "volume",          "autodetect",
};

// Long enough for the page's first paint to have its turn first.
constexpr auto kWait = std::chrono::seconds(1);

bool plugin_path_overridden() {
  for (const char* name :
       {"GST_PLUGIN_SYSTEM_PATH", "GST_PLUGIN_SYSTEM_PATH_1_0", "GST_PLUGIN_PATH", "GST_PLUGIN_PATH_1_0"}) {
    if (std::getenv(name) != nullptr) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> media_plugin_files(std::string_view gstreamer_library) {
  const auto slash = gstreamer_library.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return {};
  const std::string folder = std::string(gstreamer_library.substr(0, slash)) + "/gstreamer-1.0/libgst";
  std::vector<std::string> files;
  files.reserve(kPlugins.size());
  for (const auto name : kPlugins) files.push_back(folder + std::string(name) + ".so");
  return files;
}

void preload_media_plugins_soon() {
  // WebKit links GStreamer, so its library is already in the process.
  void* symbol = dlsym(RTLD_DEFAULT, "gst_init_check");
  Dl_info info{};
  if (symbol == nullptr || dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) return;
  std::vector<std::string> files;
  if (!plugin_path_overridden()) files = media_plugin_files(info.dli_fname);
  std::thread([files = std::move(files)] {
    // At once, so that the page's first media pipelines (the still it takes
    // as soon as it has drawn itself, the user's first folder) share the cores.
    share_decoder_threads();
    std::this_thread::sleep_for(kWait);
    // The handles are never closed: the point is that the files stay loaded
    // until GStreamer opens them itself. A missing plug-in is simply skipped.
    for (const auto& file : files) dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  }).detach();
}

}  // namespace vm::shell
