#include "shell/webview/web_view.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

#include "config/app_dirs.h"
#include "core/gobject_ptr.h"
#include "core/json_text.h"
#include "core/main_thread.h"
#include "core/program_folder.h"
#include "shell/assets/asset_server.h"
#include "shell/memory/heap_trim_message.h"
#include "shell/memory/quiet_heap_trim.h"
#include "shell/startup_trace.h"
#include "shell/window/main_window.h"

namespace vm::shell {

namespace {

constexpr const char* kHandlerName = "velmarinth";
constexpr const char* kEventBody =
    "const dispatch = window.__velmarinthDispatch; if (typeof dispatch === 'function') dispatch(name, payload);";

bool starts_with(const char* text, std::string_view prefix) {
  return text != nullptr && std::string_view(text).starts_with(prefix);
}

bool is_external_address(const char* uri) {
  return starts_with(uri, "http://") || starts_with(uri, "https://") || starts_with(uri, "mailto:") ||
         starts_with(uri, "tel:");
}

// What the page learns of the program before its scripts run, as data.
std::string bootstrap_script(const std::vector<std::string>& media_bases, const std::string& product_server) {
  const nlohmann::json globals = {{"mediaBase", media_bases.empty() ? std::string() : media_bases.front()},
                                  {"mediaBases", media_bases},
                                  {"productServer", product_server},
                                  {"handler", kHandlerName}};
  return "Object.defineProperty(window, '__velmarinth', { value: Object.freeze(" + json_text(globals) +
         "), enumerable: false, configurable: false, writable: false });";
}

std::string scoped(const std::string& script) { return "(function () {\n" + script + "\n})();\n"; }

void finish_with(WebKitURISchemeRequest* request, int status, const char* mime, std::string body) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), mime);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The page's web process gives memory back to the system once it holds more
// than ~600 MB: it drops its caches and returns freed heap, which it would
// otherwise keep (WebKit's own limit here is 3 GB; after a few clips in the
// player the process held over 1 GB, mostly freed heap). Checked every 10 s;
// the harsher release (dropping decoded images and compiled code) only comes
// past 1.5 GB, and the process is never ended for its size.
WebKitWebContext* new_web_context() {
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, 2048);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.3);
  webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.75);
  webkit_memory_pressure_settings_set_kill_threshold(pressure, 0);
  webkit_memory_pressure_settings_set_poll_interval(pressure, 10);
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  return context;
}

// WebKit hands key presses to a text view of its own, a child of the web view
// that is never drawn, to learn which editing command they make. Its cursor
// blinks after each key, and GTK draws the window at every frame while it
// does (60 a second, for as long as keys keep coming): with its cursor hidden
// the window draws only when something changes. The Menu key and Shift+F10
// would also pop up the text view's own editing menu (Cut, Copy, Paste, ...)
// at the window's corner, which then takes every key until it is dismissed:
// its menu action is switched off, and the key goes on to the page. So would
// Ctrl+. and Ctrl+; with its emoji chooser: that is stopped the same way. F7 would
// turn the hidden cursor back on (the text view's caret-browsing key), and
// GTK aborts the whole process when that cursor then blinks: the toggle is
// stopped before the text view acts on it.
void keep_cursor_hidden(GtkWidget* text_view, gpointer) {
  g_signal_stop_emission_by_name(text_view, "toggle-cursor-visible");
}

void keep_emoji_chooser_shut(GtkWidget* text_view, gpointer) {
  g_signal_stop_emission_by_name(text_view, "insert-emoji");
}

void tame_key_translator(GtkWidget* view) {
  for (GtkWidget* child = gtk_widget_get_first_child(view); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!GTK_IS_TEXT_VIEW(child)) continue;
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(child), FALSE);
    g_signal_connect(child, "toggle-cursor-visible", G_CALLBACK(keep_cursor_hidden), nullptr);
    g_signal_connect(child, "insert-emoji", G_CALLBACK(keep_emoji_chooser_shut), nullptr);
    gtk_widget_action_set_enabled(child, "menu.popup", FALSE);
    gtk_widget_action_set_enabled(child, "misc.insert-emoji", FALSE);
  }
}

}  // namespace

struct WebViews::Impl {
  WebViewSetup setup;
  std::string app_prefix = std::string(config::kAppOrigin) + "/";  // every address of the program's page
  std::string entry_url;
  GObjectPtr<WebKitWebContext> context;
  GObjectPtr<WebKitNetworkSession> session;
  GObjectPtr<WebKitUserContentManager> content;
  GObjectPtr<WebKitSettings> settings;
  WebKitWebView* view = nullptr;  // owned by the window's overlay
  std::unique_ptr<QuietHeapTrim> heap_trim;
  PageId page = 0;
  PageId next_page = 1;
  bool automation = false;

  // The page of the window's one web view, which bears the window's label.
  Caller caller() const {
    const std::string& label = setup.window_settings->label;
    return Caller{label, label, OriginKind::Local, page};
  }

  static void on_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto served = assets::serve_asset(self->setup.assets, path != nullptr ? path : "");
    if (!served) {
      finish_with(request, served.error().status, "text/plain", served.error().message);
      return;
    }
    std::string mime = served.value().mime;
    if (mime.starts_with("text/")) mime += "; charset=utf-8";
    finish_with(request, 200, mime.c_str(), std::move(served.value().body));
  }

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const char* uri = self->view != nullptr ? webkit_web_view_get_uri(self->view) : nullptr;
    if (!starts_with(uri, self->app_prefix)) {
      webkit_script_message_reply_return_error_message(reply, "the bridge is open only to the program's page");
      return TRUE;
    }
    if (!jsc_value_is_string(value)) {
      webkit_script_message_reply_return_error_message(reply, "invalid bridge message: not a JSON text");
      return TRUE;
    }
    char* text = jsc_value_to_string(value);
    std::string message = text != nullptr ? text : "";
    g_free(text);

    webkit_script_message_reply_ref(reply);
    JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    Responder responder([reply, js](bool ok, std::string json) {
      run_on_main([reply, js, ok, json = std::move(json)] {
        const std::string framed = (ok ? "1" : "0") + json;
        // From a length-counted buffer: several times faster than from a C
        // string for the megabytes of a large folder's answer, and this runs
        // on the window's thread, where frames and key presses wait for it.
        GBytes* bytes = g_bytes_new_static(framed.data(), framed.size());
        JSCValue* answer = jsc_value_new_string_from_bytes(js, bytes);
        g_bytes_unref(bytes);
        webkit_script_message_reply_return_value(reply, answer);
        g_object_unref(answer);
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
      });
    });
    self->setup.bridge->handle(message, self->caller(), std::move(responder));
    return TRUE;
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool own = starts_with(uri, self->app_prefix) || (uri != nullptr && std::string_view(uri) == "about:blank");
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && own) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    if (is_external_address(uri) && webkit_navigation_action_is_user_gesture(action)) {
      g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
    }
    return TRUE;
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, WebKitHitTestResult*, gpointer) {
    return TRUE;  // the page shows its own menus
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (event == WEBKIT_LOAD_COMMITTED) {
      trace_startup("page committed");
      const PageId gone = self->page;
      self->page = self->next_page++;
      if (gone != 0 && self->setup.page_gone) self->setup.page_gone(gone);
    }
    if (event == WEBKIT_LOAD_FINISHED && std::getenv("VELMARINTH_TRACE_STARTUP") != nullptr) {
      trace_startup("page loaded");
      webkit_web_view_evaluate_javascript(self->view,
                                          "new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))",
                                          -1, nullptr, nullptr, nullptr, on_painted, nullptr);
    }
  }

  static void on_painted(GObject*, GAsyncResult*, gpointer) { trace_startup("first paint"); }

  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const PageId gone = self->page;
    self->page = 0;
    if (gone != 0 && self->setup.page_gone) self->setup.page_gone(gone);
    webkit_web_view_load_uri(view, self->entry_url.c_str());
  }

  WebKitWebView* create_view(bool controlled) {
    auto* created = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "network-session",
                                                 session.get(), "user-content-manager", content.get(), "settings",
                                                 settings.get(), "is-controlled-by-automation", controlled, nullptr));
    view = created;
    // A transparent window shows the video slot where the page paints nothing.
    const config::Rgba& rgba = setup.window_settings->background;
    const GdkRGBA background = setup.window_settings->transparent ? GdkRGBA{0, 0, 0, 0}
                                                                  : GdkRGBA{rgba.red / 255.0f, rgba.green / 255.0f,
                                                                            rgba.blue / 255.0f, rgba.alpha / 255.0f};
    webkit_web_view_set_background_color(view, &background);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    webkit_web_view_load_uri(view, entry_url.c_str());  // starts the web process at once
    setup.window->set_web_view(GTK_WIDGET(view));
    tame_key_translator(GTK_WIDGET(view));
    heap_trim = std::make_unique<QuietHeapTrim>(GTK_WIDGET(view), [this] {
      WebKitUserMessage* message = webkit_user_message_new(kTrimHeapMessage, nullptr);
      webkit_web_view_send_message_to_page(view, message, nullptr, nullptr, nullptr);  // takes the floating reference
    });
    trace_startup("web view created");
    return view;
  }

  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->view != nullptr) return self->view;
    return self->create_view(true);
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, config::kProductName);
    webkit_application_info_set_version(info, config::kVersionMajor, config::kVersionMinor, config::kVersionPatch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
  }

  void build() {
    trace_startup("web context");
    entry_url = app_prefix + setup.window_settings->page;
    context.reset(new_web_context());
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, config::kAppScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config::kAppScheme);
    webkit_web_context_register_uri_scheme(context.get(), config::kAppScheme, on_app_scheme, this, nullptr);
    const std::string extensions = program_folder() + "/" + kWebProcessExtensionsFolder;
    if (g_file_test(extensions.c_str(), G_FILE_TEST_IS_DIR)) {
      webkit_web_context_set_web_process_extensions_directory(context.get(), extensions.c_str());
      webkit_web_context_add_path_to_sandbox(context.get(), extensions.c_str(), TRUE);
    }

    const std::string data_dir = config::app_data_dir() + "/webkit";
    const std::string cache_dir = config::app_cache_dir() + "/webkit";
    session.reset(webkit_network_session_new(data_dir.c_str(), cache_dir.c_str()));

    settings.reset(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings.get(), FALSE);
    if (std::getenv("VELMARINTH_CONSOLE") != nullptr) {
      webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), TRUE);
    }

    content.reset(webkit_user_content_manager_new());
    add_script(bootstrap_script(setup.media_bases, setup.product_server));
    for (const auto& plugin : setup.plugins->all()) {
      const std::string script = plugin->init_script();
      if (!script.empty()) add_script(scoped(script));
    }
    webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), kHandlerName, nullptr);
    g_signal_connect(content.get(), "script-message-with-reply-received", G_CALLBACK(on_message), this);

    if (std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr) {
      automation = true;
      webkit_web_context_set_automation_allowed(context.get(), TRUE);
      g_signal_connect(context.get(), "automation-started", G_CALLBACK(on_automation_started), this);
    }
  }

  void add_script(const std::string& source) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);
  }
};

WebViews::WebViews(WebViewSetup setup) : impl_(std::make_unique<Impl>()) {
  impl_->setup = std::move(setup);
  impl_->build();
}

WebViews::~WebViews() = default;

void WebViews::start() {
  if (!impl_->automation) impl_->create_view(false);
}

void WebViews::emit(const std::string& event, const std::string& payload_json) {
  if (impl_->view == nullptr || !g_utf8_validate(event.data(), static_cast<gssize>(event.size()), nullptr)) return;
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert(&dict, "name", "s", event.c_str());
  g_variant_dict_insert(&dict, "payload", "s", payload_json.c_str());
  webkit_web_view_call_async_javascript_function(impl_->view, kEventBody, -1, g_variant_dict_end(&dict), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
}

}  // namespace vm::shell
