#include "shell/application.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <memory>
#include <optional>
#include <vector>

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

// A request to end from outside (the session ending, `kill`, Ctrl+C in a
// terminal) closes the window as its close button does, so that the program
// ends what it started (helper programs and their children) and exits with 0.
// Should the window not go, a second request ends the loop at once.
struct EndRequests {
  MainWindow* window = nullptr;
  GMainLoop* loop = nullptr;
  bool asked = false;
};

void on_window_destroyed(GtkWidget*, gpointer data) {
  auto* requests = static_cast<EndRequests*>(data);
  requests->window = nullptr;
  g_main_loop_quit(requests->loop);
}

gboolean on_end_requested(gpointer data) {
  auto* requests = static_cast<EndRequests*>(data);
  if (requests->asked || requests->window == nullptr) {
    g_main_loop_quit(requests->loop);
  } else {
    requests->asked = true;
    requests->window->close();
  }
  return G_SOURCE_CONTINUE;
}

// Watches the signals that ask a program to end while it lives.
class EndSignals {
 public:
  explicit EndSignals(EndRequests* requests) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
      ids_.push_back(g_unix_signal_add(signal, on_end_requested, requests));
  }
  ~EndSignals() {
    for (const guint id : ids_) g_source_remove(id);
  }
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

 private:
  std::vector<guint> ids_;
};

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
  EndRequests end_requests{running.window.get(), loop};
  const gulong destroyed =
      g_signal_connect(running.window->window(), "destroy", G_CALLBACK(on_window_destroyed), &end_requests);
  {
    const EndSignals end_signals(&end_requests);
    g_main_loop_run(loop);
  }
  // A window still there (the loop ended by a second request) goes later, with `running`.
  if (end_requests.window != nullptr) g_signal_handler_disconnect(running.window->window(), destroyed);
  g_main_loop_unref(loop);
  host.events.set_target({});
  host.windows.set_main(nullptr);
  const int status = 0;
  return status;
}

}  // namespace vm::shell
