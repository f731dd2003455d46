// One call of the program's own commands, as the bridge hands it to the dispatcher.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/responder.h"

namespace vm {

struct Call {
  std::string name;     // command name, UTF-8, compared byte for byte
  nlohmann::json args;  // the arguments object (any JSON value may arrive)
  Responder responder;  // answers the call exactly once
};

}  // namespace vm
