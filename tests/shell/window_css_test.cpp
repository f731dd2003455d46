// The window's own style sheet follows its settings: transparency, shadow and
// the background colour of the video slot.
#include <gtest/gtest.h>

#include "config/app_config.h"
#include "shell/window/main_window.h"

namespace {

using vm::config::WindowSettings;

TEST(WindowCss, FollowsTransparencyShadowAndBackground) {
  WindowSettings settings = vm::config::build_app_config().windows.front();
  const std::string main = vm::shell::window_css(settings);
  EXPECT_NE(main.find("window.vm-main { background: transparent; box-shadow: none; }"), std::string::npos) << main;
  EXPECT_NE(main.find(".vm-video-slot { background-color: rgba(9, 10, 13, 1.000); }"), std::string::npos) << main;

  settings.transparent = false;
  settings.shadow = true;
  settings.background = {255, 0, 128, 51};
  const std::string opaque = vm::shell::window_css(settings);
  EXPECT_NE(opaque.find("window.vm-main { background: rgba(255, 0, 128, 0.200); }"), std::string::npos) << opaque;
  EXPECT_EQ(opaque.find("box-shadow"), std::string::npos) << opaque;
}

}  // namespace
