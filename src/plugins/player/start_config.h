// What a player starts with: the page's options in order, the options this
// program always forces, and the properties to observe.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "plugins/player/property_value.h"

namespace vm::player {

using OptionList = std::vector<std::pair<std::string, std::string>>;

struct ObservedProperty {
  std::string name;
  Format format = Format::Flag;
};

struct StartConfig {
  OptionList options;  // applied in order before the player initialises
  std::vector<ObservedProperty> observed;
};

// Options forced whatever the page asks: video through the render API, no
// user configuration, no scripts, no terminal, no default key bindings, the
// desktop's sound outputs only.
OptionList forced_options();

// Reads the page's {"initialOptions", "observedProperties"}. Each may be an
// object (name -> value) or a list of [name, value] pairs, which keeps the
// page's order. Option values must be strings.
Result<StartConfig> parse_start_config(const nlohmann::json& mpv_config);

// The page's options followed by `forced` (a later value wins in libmpv).
OptionList with_forced(OptionList page_options, const OptionList& forced);

}  // namespace vm::player
