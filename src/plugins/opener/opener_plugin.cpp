/*
 * Opens paths and addresses with the system's default applications and shows items in the file
 * manager. open_url and any address given to open_path must pass a URL check against the global
 * scope only, while a plain path must pass the path scopes and exist; either way launch answers
 * the call when the asynchronous launch finishes. reveal asks the session bus's FileManager1
 * service to show the item and opens its parent folder instead when the bus or that call fails.
 * Each asynchronous step carries the reply in a heap object that its callback takes back.
 */
#include "plugins/opener/opener_plugin.h"

#include <sys/stat.h>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "core/answer.h"
#include "core/call_args.h"
#include "core/gobject_ptr.h"
#include "core/os_error.h"
#include "shell/capabilities/scope_check.h"

namespace vm::plugins::opener {
namespace {

using nlohmann::json;

// A text with a URI scheme ("https:", "mailto:") is an address, anything else a path.
bool is_address(const std::string& text) { return !text.empty() && text[0] != '/' && g_uri_peek_scheme(text.c_str()); }

// g_file_get_uri escapes the path, so a space in it becomes %20 in the file URI.
std::string file_uri(const std::string& path) {
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GCharPtr uri(g_file_get_uri(file.get()));
  return uri.get();
}

GObjectPtr<GAppLaunchContext> launch_context(shell::WindowHost* windows, std::string_view label) {
  // The calling window's display is used when there is one, otherwise the default display, and
  // without any display a plain launch context.
  GtkWidget* window = windows ? windows->window(label) : nullptr;
  GdkDisplay* display = window ? gtk_widget_get_display(window) : gdk_display_get_default();
  if (!display) return GObjectPtr<GAppLaunchContext>(g_app_launch_context_new());
  return GObjectPtr<GAppLaunchContext>(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
}

// Opens `uri` with its default application and answers when the launch is done.
void launch(const std::string& uri, GAppLaunchContext* context, Responder reply) {
  // The reply is released to the callback, which owns it again and answers exactly once.
  auto pending = std::make_unique<Responder>(std::move(reply));
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), context, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Responder> answer(static_cast<Responder*>(data));
        GError* raw_error = nullptr;
        const gboolean launched = g_app_info_launch_default_for_uri_finish(result, &raw_error);
        GErrorPtr error(raw_error);
        if (launched) return answer->resolve_json("null");
        // If building the message text throws, the call is still answered, with the shorter text.
        try {
          answer->reject(std::string("failed to open: ") + (error ? error->message : "unknown error"));
        } catch (...) {
          answer->reject("failed to open");
        }
      },
      pending.release());
}

// Trailing slashes are trimmed first: "/a/b/" gives "/a", "/a" gives "/", and a bare "b" with no
// slash gives "/".
std::string parent_folder(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : trimmed.substr(0, slash);
}

struct RevealCall {
  std::string path;
  GObjectPtr<GAppLaunchContext> context;
  Responder reply;
};

// The fallback opens the folder that holds the item, without selecting the item in it.
void reveal_with_folder(std::unique_ptr<RevealCall> call) {
  launch(file_uri(parent_folder(call->path)), call->context.get(), std::move(call->reply));
}

void on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
  try {
    std::unique_ptr<RevealCall> call(static_cast<RevealCall*>(data));
    GError* raw_error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error);
    GErrorPtr error(raw_error);
    // Any failure of ShowItems, the timeout included, falls back to opening the folder; a success
    // reply carries nothing that is used.
    if (!answer) return reveal_with_folder(std::move(call));
    g_variant_unref(answer);
    call->reply.resolve_json("null");
  } catch (...) {
    // The call state is released while unwinding, which answers the call with an error.
  }
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  try {
    std::unique_ptr<RevealCall> call(static_cast<RevealCall*>(data));
    GError* raw_error = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, &raw_error));
    GErrorPtr error(raw_error);
    // With no session bus, the folder is opened instead.
    if (!bus) return reveal_with_folder(std::move(call));
    const std::string uri = file_uri(call->path);
    const char* uris[] = {uri.c_str(), nullptr};
    GDBusConnection* connection = bus.get();
    // ShowItems takes a list of URIs and a startup id, empty here; after 5000 ms without a reply
    // the call fails into the fallback.
    g_dbus_connection_call(connection, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &on_show_items, call.release());
  } catch (...) {
    // The call state is released while unwinding, which answers the call with an error.
  }
}

}  // namespace

void OpenerPlugin::invoke(std::string_view operation, const json& args, const shell::CallContext& context,
                          Responder reply) {
  const CallArgs in(args, plugin_command(name(), operation));
  if (operation == "open_path") return open_path(in, context, std::move(reply));
  if (operation == "reveal_item_in_dir") return reveal(in, context, std::move(reply));
  if (operation == "open_url") {
    auto url = in.path("url");
    if (!url) return reject(reply, url.error());
    std::vector<const shell::Scope*> scopes;
    // Only the global scope counts; when there is none, check_url_scope gets an empty list to
    // judge.
    if (context.global_scope) scopes.push_back(context.global_scope);
    if (auto allowed = shell::check_url_scope(scopes, url.value()); !allowed) {
      return reject(reply, in.unusable("url", allowed.error()));
    }
    return launch(url.value(), launch_context(host_.windows, context.window_label).get(), std::move(reply));
  }
  reply.reject(shell::not_available_text(name(), operation));
}

void OpenerPlugin::open_path(const CallArgs& in, const shell::CallContext& context, Responder reply) {
  auto target = in.path("path");
  if (!target) return reject(reply, target.error());
  const std::string& text = target.value();
  if (is_address(text)) {
    // An address reaches the system's handler for its scheme, so only the
    // schemes the opener's scope names pass (web, mail and telephone).
    std::vector<const shell::Scope*> scopes;
    if (context.global_scope) scopes.push_back(context.global_scope);
    if (auto allowed = shell::check_url_scope(scopes, text); !allowed) {
      return reject(reply, in.unusable("path", allowed.error()));
    }
    return launch(text, launch_context(host_.windows, context.window_label).get(), std::move(reply));
  }
  if (auto allowed = shell::check_path_scope(context, text); !allowed) {
    return reject(reply, in.unusable("path", allowed.error()));
  }
  struct stat info {};
  // stat follows links, so a link whose target is missing is refused before anything is launched.
  if (::stat(text.c_str(), &info) != 0) return reply.reject("failed to open " + text + ": " + os_error_text(errno));
  launch(file_uri(text), launch_context(host_.windows, context.window_label).get(), std::move(reply));
}

// Showing an item in the file manager opens nothing: like the file-access
// plug-in's reads it takes any path, and the capability set gives it no scope.
void OpenerPlugin::reveal(const CallArgs& in, const shell::CallContext& context, Responder reply) {
  auto path = in.path("path");
  if (!path) return reject(reply, path.error());
  struct stat info {};
  // lstat does not follow links, so a link whose target is missing can still be revealed.
  if (::lstat(path.value().c_str(), &info) != 0) {
    return reply.reject("failed to reveal " + path.value() + ": " + os_error_text(errno));
  }
  auto call = std::make_unique<RevealCall>(
      RevealCall{path.value(), launch_context(host_.windows, context.window_label), std::move(reply)});
  // The bus is reached asynchronously; on_bus takes the RevealCall and either calls ShowItems or
  // falls back.
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, &on_bus, call.release());
}

}  // namespace vm::plugins::opener
