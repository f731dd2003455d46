#include "plugins/player/start_config.h"

namespace vm::player {

namespace {

// Calls `take(name, value)` for each entry of an object or a pair list.
template <class Take>
Result<void> for_each_entry(const nlohmann::json& list, const char* what, Take take) {
  if (list.is_null()) return {};
  if (list.is_object()) {
    for (const auto& [name, value] : list.items()) {
      if (auto taken = take(name, value); !taken) return taken;
    }
    return {};
  }
  if (list.is_array()) {
    for (const auto& entry : list) {
      if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string())
        return fail(std::string(what) + " entries must be [name, value] pairs");
      if (auto taken = take(entry[0].get<std::string>(), entry[1]); !taken) return taken;
    }
    return {};
  }
  return fail(std::string(what) + " must be an object or a list of pairs");
}

}  // namespace

OptionList forced_options() {
  return {
      {"vo", "libmpv"},
      {"config", "no"},
      {"load-scripts", "no"},
      {"osc", "no"},
      {"ytdl", "no"},
      {"terminal", "no"},
      {"input-default-bindings", "no"},
      // The player plays the file it is given and nothing that file points
      // to: a "clip" that is a playlist (of web addresses, say) or a folder
      // is refused, as are references inside a container and a .cue beside it.
      {"access-references", "no"},
      // Lists that libavformat reads itself ("ffconcat") open the files
      // they name through its own protocols, which the option above does
      // not reach: a pipe named there would keep the load waiting for a
      // writer for ever. The clip itself comes through libmpv's own stream.
      {"demuxer-lavf-o", "protocol_whitelist=none"},
      // The sound servers and devices a Linux desktop plays through. libmpv
      // would also try SDL, which only wraps these same ones again: on a
      // machine without sound that costs ~100 ms at the start of every clip.
      {"ao", "pipewire,pulse,alsa,jack"},
  };
}

Result<StartConfig> parse_start_config(const nlohmann::json& mpv_config) {
  if (!mpv_config.is_object()) return fail("mpvConfig must be an object");
  StartConfig config;
  const auto options = mpv_config.value("initialOptions", nlohmann::json());
  auto read_options =
      for_each_entry(options, "initialOptions", [&](const std::string& name, const nlohmann::json& value) {
        if (name.empty()) return Result<void>(fail("an option name is empty"));
        if (!value.is_string()) return Result<void>(fail("the value of option " + name + " must be a string"));
        config.options.emplace_back(name, value.get<std::string>());
        return Result<void>();
      });
  if (!read_options) return fail(read_options.error());

  const auto observed = mpv_config.value("observedProperties", nlohmann::json());
  auto read_observed =
      for_each_entry(observed, "observedProperties", [&](const std::string& name, const nlohmann::json& value) {
        if (name.empty()) return Result<void>(fail("an observed property name is empty"));
        if (!value.is_string()) return Result<void>(fail("the format of property " + name + " must be a string"));
        auto format = parse_format(value.get<std::string>());
        if (!format) return Result<void>(fail(format.error()));
        config.observed.push_back({name, format.value()});
        return Result<void>();
      });
  if (!read_observed) return fail(read_observed.error());
  return config;
}

OptionList with_forced(OptionList page_options, const OptionList& forced) {
  page_options.insert(page_options.end(), forced.begin(), forced.end());
  return page_options;
}

}  // namespace vm::player
