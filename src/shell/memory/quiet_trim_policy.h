// When to give freed heap memory back to the system: once the window has
// painted enough frames since the last trim (a scroll, a folder opening,
// thumbnails coming in; not a hover) and then painted none for a while. A
// trim walks the whole heap and holds its lock meanwhile (tens of ms), so it
// waits until nothing moves on screen, out of the way of keys and scrolling.
#pragma once

#include <chrono>
#include <cstdint>
#include <variant>

namespace vm::shell {

class QuietTrimPolicy {
 public:
  using Duration = std::chrono::microseconds;
  /** Frames painted since the last trim that make the next one worth it. */
  static constexpr std::uint32_t kFramesBetweenTrims = 60;
  /** How long no frame must have been painted. */
  static constexpr Duration kQuietFor = std::chrono::seconds(3);

  struct Trim {};
  struct WaitFor {
    Duration delay;
  };
  using Decision = std::variant<Trim, WaitFor>;

  /** A frame was painted at `now`. Answers whether a check must now be scheduled `kQuietFor` ahead. */
  bool painted(Duration now);
  /** The scheduled check runs at `now`. */
  Decision check(Duration now);

 private:
  std::uint32_t frames_ = 0;
  Duration last_paint_{0};
  bool check_pending_ = false;
};

}  // namespace vm::shell
