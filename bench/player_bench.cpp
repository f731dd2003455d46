// Player benchmark: how long from "loadfile" to the clip's first frame drawn
// into the video area, for the first clip and for switching to the next one.
// Runs on whatever GL the display offers (Xvfb: Mesa llvmpipe), with the
// transparent web view on top as in the program.
//
//   player_bench [rounds]     (needs a display: scripts/bench.sh runs it under Xvfb)
//   VM_BENCH_HWDEC=no         forces a hardware-decoding choice over the page's
#include <epoxy/gl.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/task_runtime.h"
#include "player/page_options.h"
#include "plugins/player/player_plugin.h"
#include "plugins/player/video_surface.h"
#include "shell/plugin.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Drops every event the plug-in emits; timing comes from the video surface's frame callback
// instead.
class NoEvents final : public vm::shell::EventSink {
 public:
  void emit(std::string_view, std::string_view, json) override {}
};

// Offers the box under the web view as the video slot only for the "main" label, and no window for
// any label, so the plug-in can place its video area only there.
class Host final : public vm::shell::WindowHost {
 public:
  GtkWidget* slot = nullptr;
  GtkWidget* window(std::string_view) override { return nullptr; }
  GtkWidget* video_slot(std::string_view label) override { return label == "main" ? slot : nullptr; }
};

enum class Colour { Other, Red, Blue };

// Reads the bytes as red, green, blue: one channel above 150 with the other two below 60 names the
// colour. For example, (200, 30, 30) is Red, while grey (120, 120, 120) or a blended edge stays
// Other.
Colour classify(const unsigned char* p) {
  if (p[0] > 150 && p[1] < 60 && p[2] < 60) return Colour::Red;
  if (p[2] > 150 && p[0] < 60 && p[1] < 60) return Colour::Blue;
  return Colour::Other;
}

// Turns the default GLib context without blocking until done() holds, sleeping 200 µs whenever
// nothing was dispatched. It returns false once the timeout has passed, so the caller can tell a
// met condition from a timeout.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
  }
  return true;
}

// Renders a 4-second, 1920x1080, 30 fps clip of one flat colour with a sine tone as H.264 and AAC,
// named after the colour.
std::string make_clip(const std::filesystem::path& folder, const std::string& colour) {
  const std::string path = (folder / (colour + ".mp4")).string();
  const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=" + colour +
                              ":size=1920x1080:rate=30 -f lavfi -i sine -t 4 -c:v libx264 -preset ultrafast "
                              "-pix_fmt yuv420p -c:a aac -shortest '" +
                              path + "'";
  // An empty path means ffmpeg exited non-zero; main checks for it.
  return std::system(command.c_str()) == 0 ? path : std::string();
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  // Line-buffered, so each result line appears at once even when stdout is a pipe or file.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  // A zero, negative or non-numeric argument still gives one round.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  if (!gtk_init_check()) {
    std::fprintf(stderr, "player_bench: no display\n");
    return 1;
  }
  // mkdtemp rewrites the X's in place, so the pattern must be a writable array.
  char pattern[] = "/tmp/vm-player-bench-XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern);
  const std::string red = make_clip(folder, "red");
  const std::string blue = make_clip(folder, "blue");
  if (red.empty() || blue.empty()) {
    std::fprintf(stderr, "player_bench: ffmpeg could not make the clips\n");
    return 1;
  }

  GtkWidget* window = gtk_window_new();
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 1366, 768);
  GtkWidget* overlay = gtk_overlay_new();
  Host host;
  host.slot = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_overlay_set_child(GTK_OVERLAY(overlay), host.slot);
  GtkWidget* view = webkit_web_view_new();
  // Fully transparent, so the video drawn in the slot underneath shows through as it does in the
  // program.
  const GdkRGBA transparent{0, 0, 0, 0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &transparent);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<html style='background:transparent'></html>", nullptr);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), view);
  gtk_window_set_child(GTK_WINDOW(window), overlay);
  gtk_window_present(GTK_WINDOW(window));

  vm::TaskRuntime work;
  NoEvents events;
  vm::player::PlayerOptions options;
  // A null audio output lets the clips play without an audio device.
  options.forced.emplace_back("ao", "null");
  // The variable's text goes through unchanged as the forced hwdec value.
  if (const char* extra = std::getenv("VM_BENCH_HWDEC")) options.forced.emplace_back("hwdec", extra);
  vm::player::PlayerPlugin plugin(vm::shell::PluginHost{&events, nullptr, &work, &host}, options);

  // Adds the window label, invokes the operation, then turns the main loop for up to 20 s until
  // the reply lands. On a timeout it simply returns.
  auto call = [&](const std::string& operation, json args) {
    args["windowLabel"] = "main";
    bool done = false;
    std::string error;
    plugin.invoke(operation, args, vm::shell::CallContext{"main", "main", 1, {}, nullptr},
                  vm::Responder([&](bool ok, std::string text) {
                    // The reply may come on another thread, so the flags are set from a task
                    // posted to the main thread. ok and text are copied in because that task runs
                    // after the responder returns.
                    work.run_on_main([&, ok, text] {
                      if (!ok) error = text;
                      done = true;
                    });
                  }));
    pump_until([&] { return done; }, std::chrono::seconds(20));
    if (!error.empty()) std::fprintf(stderr, "player_bench: %s failed: %s\n", operation.c_str(), error.c_str());
  };

  const json config = {{"initialOptions", vm::player::testing::page_initial_options()}};
  call("start", {{"mpvConfig", config}});
  vm::player::VideoSurface* surface = plugin.surface("main");
  // Without a render context no frame callback would fire, and every load would wait out its 20 s.
  if (surface == nullptr || !surface->rendering()) {
    std::fprintf(stderr, "player_bench: no video area with a render context\n");
    return 1;
  }
  std::fprintf(stdout, "player: GL renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

  Colour wanted = Colour::Other;
  Clock::time_point seen{};
  // Ignores frames while nothing is awaited or after a match. It records the time of the first
  // frame whose centre pixel has the wanted colour, so a leftover frame of the other clip never
  // counts.
  surface->on_frame([&](unsigned framebuffer) {
    if (wanted == Colour::Other || seen != Clock::time_point{}) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    unsigned char pixel[4] = {};
    // Reads the centre of the current viewport; at 1366x768 that is the pixel (683, 384).
    glReadPixels(viewport[2] / 2, viewport[3] / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    if (classify(pixel) == wanted) seen = Clock::now();
  });

  // Resets the target before loadfile, so timing runs from just before the command to the first
  // matching frame. It returns -1 when none arrives within 20 s.
  auto load = [&](const std::string& path, Colour colour) -> double {
    wanted = colour;
    seen = {};
    const auto start = Clock::now();
    call("command", {{"name", "loadfile"}, {"args", {path}}});
    call("set_property", {{"name", "pause"}, {"value", false}});
    if (!pump_until([&] { return seen != Clock::time_point{}; }, std::chrono::seconds(20))) return -1;
    return ms(seen - start);
  };

  // The first clip is red; the rounds then alternate, blue for even i and red for odd i, so every
  // switch changes the colour being looked for.
  const double first = load(red, Colour::Red);
  std::vector<double> next;
  for (int i = 0; i < rounds; ++i) {
    // Let the clip play a moment, as a user would look at it.
    const auto until = Clock::now() + std::chrono::milliseconds(300);
    // The 1 s timeout only bounds the 300 ms wait; the result is not needed.
    pump_until([&] { return Clock::now() > until; }, std::chrono::seconds(1));
    const double took = load(i % 2 == 0 ? blue : red, i % 2 == 0 ? Colour::Blue : Colour::Red);
    // Timed-out switches are left out, so the statistics can cover fewer than rounds.
    if (took >= 0) next.push_back(took);
  }
  // Sorted so that index size/2 is the median and size*9/10 is p90; with 20 switches these are
  // indexes 10 and 18.
  std::sort(next.begin(), next.end());
  std::fprintf(stdout, "player: loadfile -> first frame (first clip, 1920x1080 H.264): %.1f ms\n", first);
  if (!next.empty()) {
    std::fprintf(stdout,
                 "player: loadfile -> first frame of the next clip over %zu switches: median %.1f ms, min %.1f ms, "
                 "p90 %.1f ms, max %.1f ms (goal: under 100 ms)\n",
                 next.size(), next[next.size() / 2], next.front(), next[next.size() * 9 / 10], next.back());
  }
  call("stop", json::object());
  gtk_window_destroy(GTK_WINDOW(window));
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  // Succeeds only when every switch showed its frame.
  return next.size() == static_cast<std::size_t>(rounds) ? 0 : 1;
}
