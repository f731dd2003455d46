// The video under the page, on a real X display (run under Xvfb): a window
// with a GtkOverlay, the player's slot underneath and a transparent
// WebKitWebView on top whose page paints everything but one box. An X
// screenshot then shows the clip inside the box and the page's colour
// outside it; margins move the clip and leave the background in the margin.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "player/clip_fixture.h"
#include "player/player_host.h"
#include "plugins/player/player_plugin.h"
#include "plugins/player/video_surface.h"

namespace vm::player {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The page: transparent box at (80, 60) sized 320 x 240; the rest magenta.
constexpr const char* kPage = R"(<!doctype html><html><head><style>
html, body { margin: 0; background: transparent; overflow: hidden; }
#box { position: absolute; left: 80px; top: 60px; width: 320px; height: 240px;
       box-shadow: 0 0 0 2000px rgb(200, 30, 200); }
</style></head><body><div id="box"></div></body></html>)";

class OneWindowHost final : public shell::WindowHost {
 public:
  GtkWidget* window_widget = nullptr;
  GtkWidget* slot = nullptr;
  GtkWidget* window(std::string_view label) override { return label == "main" ? window_widget : nullptr; }
  GtkWidget* video_slot(std::string_view label) override { return label == "main" ? slot : nullptr; }
};

struct Rgb {
  int r = 0, g = 0, b = 0;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// A screenshot of the whole X screen as 8-bit RGB.
class Screenshot {
 public:
  bool take() {
    const std::string path = "/tmp/vm-player-shot-" + std::to_string(getpid()) + ".rgb";
    const std::string command = "import -window root -depth 8 RGB:" + path + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) return false;
    std::ifstream in(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    GdkDisplay* display = gdk_display_get_default();
    GListModel* monitors = gdk_display_get_monitors(display);
    auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, 0));
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    g_object_unref(monitor);
    screen_width_ = geometry.width;
    return !bytes_.empty();
  }
  Rgb at(int x, int y) const {
    const std::size_t offset = (static_cast<std::size_t>(y) * screen_width_ + x) * 3;
    if (offset + 2 >= bytes_.size()) return {};
    return {static_cast<unsigned char>(bytes_[offset]), static_cast<unsigned char>(bytes_[offset + 1]),
            static_cast<unsigned char>(bytes_[offset + 2])};
  }

 private:
  std::string bytes_;
  int screen_width_ = 0;
};

bool is_page_colour(const Rgb& c) {
  return std::abs(c.r - 200) < 12 && std::abs(c.g - 30) < 12 && std::abs(c.b - 200) < 12;
}
// The clip is solid green; the decoder's colour conversion moves it a little.
bool is_video_green(const Rgb& c) { return c.g > 150 && c.r < 60 && c.b < 60; }
bool is_dark(const Rgb& c) { return c.r < 30 && c.g < 30 && c.b < 30; }

class PlayerVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (gdk_display_get_default() == nullptr && !gtk_init_check()) GTEST_SKIP() << "no display";
    clip_ = clips_.make("green.mp4", "color=c=0x00c000:size=320x240:rate=25", 2.0);
    ASSERT_FALSE(clip_.empty());

    window_ = gtk_window_new();
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window_), kWidth, kHeight);
    GtkWidget* overlay = gtk_overlay_new();
    host_.slot = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_overlay_set_child(GTK_OVERLAY(overlay), host_.slot);
    GtkWidget* view = webkit_web_view_new();
    const GdkRGBA transparent{0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &transparent);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), view);
    gtk_window_set_child(GTK_WINDOW(window_), overlay);
    host_.window_widget = window_;
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer loaded) {
                       if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(loaded) = true;
                     }),
                     &page_loaded_);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "http://localhost/");
    gtk_window_present(GTK_WINDOW(window_));
    ASSERT_TRUE(testing::pump_until([&] { return page_loaded_; }, 20000ms)) << "the page never loaded";

    PlayerOptions options;
    options.forced.emplace_back("ao", "null");
    plugin_ = std::make_unique<PlayerPlugin>(shell::PluginHost{&sink_, nullptr, &work_, &host_}, options);
  }

  void TearDown() override {
    if (plugin_) call("stop");
    plugin_.reset();
    if (window_) gtk_window_destroy(GTK_WINDOW(window_));
    testing::pump_for(100ms);
  }

  testing::Answer call(const std::string& operation, json args = json::object()) {
    args["windowLabel"] = "main";
    auto answer = std::make_shared<testing::Answer>();
    shell::CallContext context;
    context.window_label = "main";
    plugin_->invoke(operation, args, context, testing::answer_into(answer));
    EXPECT_TRUE(testing::pump_until([&] { return answer->arrived; })) << operation;
    return *answer;
  }

  // Waits until `check` holds on a fresh screenshot.
  bool screen_shows(const std::function<bool(const Screenshot&)>& check) {
    return testing::pump_until(
        [&] {
          testing::pump_for(150ms);
          Screenshot shot;
          return shot.take() && check(shot);
        },
        15000ms);
  }

  testing::ClipFolder clips_;
  std::string clip_;
  TaskRuntime work_;
  testing::RecordingSink sink_;
  OneWindowHost host_;
  GtkWidget* window_ = nullptr;
  bool page_loaded_ = false;
  std::unique_ptr<PlayerPlugin> plugin_;
};

TEST_F(PlayerVideoTest, TheClipShowsThroughTheTransparentBoxOnly) {
  ASSERT_TRUE(
      call("start", {{"mpvConfig", {{"initialOptions", json::array({{"keep-open", "yes"}, {"force-window", "yes"}})}}}})
          .ok);
  // libmpv drops force-window when its output cannot open before the render
  // context exists; the page's choice holds once the area is in place.
  EXPECT_EQ(call("get_property", {{"name", "force-window"}, {"format", "string"}}).value, "yes");
  VideoSurface* surface = plugin_->surface("main");
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(surface->rendering()) << "no render context on this display";
  int frames = 0;
  surface->on_frame([&](unsigned) { ++frames; });
  ASSERT_TRUE(call("command", {{"name", "loadfile"}, {"args", {clip_}}}).ok);
  ASSERT_TRUE(call("set_property", {{"name", "pause"}, {"value", true}}).ok);
  ASSERT_TRUE(testing::pump_until([&] { return frames > 0; })) << "libmpv never drew a frame";

  // Inside the box: the clip. Outside: the page.
  const int box_x = 80 + 160, box_y = 60 + 120;
  Rgb inside, outside;
  EXPECT_TRUE(screen_shows([&](const Screenshot& shot) {
    inside = shot.at(box_x, box_y);
    outside = shot.at(20, 20);
    return is_video_green(inside) && is_page_colour(outside);
  })) << "inside "
      << inside << ", outside " << outside;

  // Margins that put the video into the right half of the box: the left
  // half of the box now shows the background.
  const double left = (80.0 + 160.0) / kWidth;
  const double right = (kWidth - 400.0) / kWidth;
  const double top = 60.0 / kHeight;
  const double bottom = (kHeight - 300.0) / kHeight;
  ASSERT_TRUE(
      call("set_video_margin_ratio", {{"ratio", {{"left", left}, {"right", right}, {"top", top}, {"bottom", bottom}}}})
          .ok);
  Rgb margin, video;
  EXPECT_TRUE(screen_shows([&](const Screenshot& shot) {
    margin = shot.at(80 + 60, box_y);
    video = shot.at(80 + 260, box_y);
    outside = shot.at(20, 20);
    return is_dark(margin) && is_video_green(video) && is_page_colour(outside);
  })) << "margin "
      << margin << ", video " << video << ", outside " << outside;

  // Stopping takes the video away: the box shows the window again.
  ASSERT_TRUE(call("stop").ok);
  EXPECT_EQ(plugin_->surface("main"), nullptr);
  EXPECT_TRUE(screen_shows([&](const Screenshot& shot) { return !is_video_green(shot.at(80 + 260, box_y)); }));
}

}  // namespace
}  // namespace vm::player

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
