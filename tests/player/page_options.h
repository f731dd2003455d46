// The libmpv options the page starts its player with, for the tests and the
// benchmark that start the player plug-in as the page does.
#pragma once

#include <nlohmann/json.hpp>

namespace vm::player::testing {

inline nlohmann::json page_initial_options() {
  return nlohmann::json::array({
      {"vo", "gpu-next"},
      {"hwdec", "auto-safe"},
      {"keep-open", "yes"},
      {"force-window", "yes"},
      {"cache", "yes"},
      {"demuxer-max-bytes", "150MiB"},
      {"demuxer-max-back-bytes", "75MiB"},
      {"osc", "no"},
      {"input-default-bindings", "no"},
      {"input-vo-keyboard", "no"},
  });
}

}  // namespace vm::player::testing
