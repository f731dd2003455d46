// Which border of the frameless window a press grabs for resizing.
#include <gtest/gtest.h>

#include <string_view>

#include "shell/window/main_window.h"

namespace {

struct Case {
  double x, y;
  std::string_view edge;
};

TEST(ResizeEdge, BordersCornersAndInside) {
  // A 100 x 80 window with a margin of 5 (corners 10).
  const Case cases[] = {
      {50, 40, ""},  {50, 0, "n"},   {50, 4.9, "n"}, {50, 5, ""},  {50, 79, "s"}, {50, 75, "s"}, {50, 74.9, ""},
      {0, 40, "w"},  {99, 40, "e"},  {0, 0, "nw"},   {9, 0, "nw"}, {10, 0, "n"},  {0, 9, "nw"},  {99, 0, "ne"},
      {0, 79, "sw"}, {99, 79, "se"}, {95, 72, "se"}, {-1, 40, ""}, {100, 40, ""}, {50, 80, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vm::shell::resize_edge_at(c.x, c.y, 100, 80, 5), c.edge) << c.x << "," << c.y;
  }
}

TEST(ResizeEdge, NoWindowNoEdge) { EXPECT_EQ(vm::shell::resize_edge_at(0, 0, 0, 0, 5), ""); }

}  // namespace
