// The video box inside the window, as margin ratios of its width and height.
#pragma once

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace vm::player {

struct Margins {
  double left = 0, right = 0, top = 0, bottom = 0;
};

// Largest ratio on one side: the box always keeps some of the window.
inline constexpr double kMaxMarginRatio = 0.49;

// Reads {"left", "right", "top", "bottom"} (a missing side is 0), each
// clamped to 0 … 0.49; a value that is not a finite number is refused.
Result<Margins> parse_margins(const nlohmann::json& ratio);

}  // namespace vm::player
