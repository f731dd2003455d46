#include "shell/application.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "shell/media/media_server.h"
#include "shell/startup_trace.h"
#include "shell/webview/web_view.h"
#include "shell/window/main_window.h"

extern "C" void vm_icons_register_resource(void);

namespace vm::shell {

namespace {

// The program's icon for every window: the icon-theme folders in the
// program's resources, under the application identifier.
void install_icon() {
  vm_icons_register_resource();
  gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(gdk_display_get_default()),
                                   config::kIconResourcePath);
  gtk_window_set_default_icon_name(config::kAppIdentifier);
}

struct Running {
  const AppContext* context = nullptr;
  PluginRegistry* plugins = nullptr;
  HostServices* host = nullptr;
  const Bridge* bridge = nullptr;
  std::vector<std::string> media_bases;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<WebViews> views;
};

void open_main_window(Running* running) {
  trace_startup("gtk ready");
  const config::WindowSettings& settings = running->context->config.windows.front();
  HostServices* host = running->host;
  running->window = std::make_unique<MainWindow>(settings, [host, label = settings.label](int width, int height) {
    host->events.emit(label, "window-resized", {{"width", width}, {"height", height}});
  });
  host->windows.set_main(running->window.get());
  trace_startup("window built");

  WebViewSetup setup;
  setup.window_settings = &settings;
  setup.product_server = running->context->product_server;
  setup.assets = running->context->assets;
  setup.plugins = running->plugins;
  setup.bridge = running->bridge;
  setup.window = running->window.get();
  setup.media_bases = running->media_bases;
  setup.page_gone = [running](PageId page) {
    running->host->resources.release_page(page);
    running->plugins->page_gone(page);
  };
  running->views = std::make_unique<WebViews>(std::move(setup));
  WebViews* views = running->views.get();
  host->events.set_target(
      [views](const std::string&, const std::string& event, const std::string& json) { views->emit(event, json); });
  running->views->start();
  running->window->present();
  trace_startup("window presented");
}

void on_window_destroyed(GtkWidget*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }

}  // namespace

Result<int> run_application(const AppContext& context, PluginRegistry& plugins, HostServices& host,
                            Bridge::CommandHandler commands) {
  auto media = media::MediaServer::start(config::kAppOrigin, context.config.asset_scope);
  if (!media) return fail(media.error());

  const Bridge bridge(context.capabilities, plugins, std::move(commands));
  Running running;
  running.context = &context;
  running.plugins = &plugins;
  running.host = &host;
  running.bridge = &bridge;
  running.media_bases = media.value()->base_urls();

  if (!gtk_init_check()) return fail("cannot open a display");
  g_set_prgname(config::kAppIdentifier);
  g_set_application_name(config::kProductName);
  install_icon();
  open_main_window(&running);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_signal_connect(running.window->window(), "destroy", G_CALLBACK(on_window_destroyed), loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  host.events.set_target({});
  host.windows.set_main(nullptr);
  const int status = 0;
  return status;
}

}  // namespace vm::shell
