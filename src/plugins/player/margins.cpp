/*
 * Turns the page's margin object into Margins one side at a time, stopping at the first side whose
 * value is refused.
 */
#include "plugins/player/margins.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vm::player {

namespace {

Result<double> side(const nlohmann::json& ratio, const char* key) {
  // A missing or null side is 0. Accepted numbers are clamped, so 0.7 becomes 0.49 and -0.1
  // becomes 0.
  if (!ratio.contains(key) || ratio[key].is_null()) return 0.0;
  const auto& value = ratio[key];
  // nlohmann's is_number is false for booleans and strings, so true or "0.1" is refused.
  if (!value.is_number()) return fail(std::string("margin ") + key + " must be a number");
  const double number = value.get<double>();
  if (!std::isfinite(number)) return fail(std::string("margin ") + key + " must be a finite number");
  return std::clamp(number, 0.0, kMaxMarginRatio);
}

}  // namespace

Result<Margins> parse_margins(const nlohmann::json& ratio) {
  if (!ratio.is_object()) return fail("ratio must be an object with left, right, top and bottom");
  Margins margins;
  const std::pair<const char*, double*> sides[] = {
      {"left", &margins.left}, {"right", &margins.right}, {"top", &margins.top}, {"bottom", &margins.bottom}};
  for (const auto& [key, target] : sides) {
    auto value = side(ratio, key);
    if (!value) return fail(value.error());
    *target = value.value();
  }
  return margins;
}

}  // namespace vm::player
