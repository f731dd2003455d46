/*
 * Implements the "open" operation. It checks the arguments, builds a modal GtkFileChooserNative
 * over the calling window, and answers later from the dialog's response. The pending reply travels
 * in a heap PickerCall passed as signal data. on_response takes ownership of it, disconnects
 * itself, schedules the chooser's release for idle, and resolves with null, one path or a list of
 * paths, each converted with name_text.
 */
#include "plugins/dialog/dialog_plugin.h"

#include <sys/stat.h>
#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "core/answer.h"
#include "core/call_args.h"
#include "core/gobject_ptr.h"
#include "core/utf8.h"

namespace vm::plugins::dialog {
namespace {

using nlohmann::json;

// Lives from show until response: it holds the chooser reference and the reply that is still
// unanswered.
struct PickerCall {
  GObjectPtr<GtkFileChooserNative> chooser;
  bool multiple = false;
  Responder reply;
};

// Gives an empty string for a null file or for a file that has no local path.
std::string path_of(GFile* file) {
  GCharPtr path(file ? g_file_get_path(file) : nullptr);
  return path ? std::string(path.get()) : std::string();
}

void on_response(GtkNativeDialog* native, int response, gpointer data) {
  try {
    // Ownership is taken first, so the call state is freed on every return below.
    std::unique_ptr<PickerCall> call(static_cast<PickerCall*>(data));
    // Disconnecting first stops any later response from reaching the freed PickerCall.
    g_signal_handlers_disconnect_by_data(native, data);
    // The dialog is released once its response has been handled, not inside it.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE, [](gpointer) { return G_SOURCE_REMOVE; }, call->chooser.release(), g_object_unref);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    // Any response other than accept, such as cancelling, resolves null.
    if (response != GTK_RESPONSE_ACCEPT) return call->reply.resolve_json("null");
    if (!call->multiple) {
      GObjectPtr<GFile> file(gtk_file_chooser_get_file(chooser));
      const std::string path = path_of(file.get());
      // A chosen file with no local path also resolves null.
      return path.empty() ? call->reply.resolve_json("null") : resolve(call->reply, name_text(path));
    }
    json paths = json::array();
    GObjectPtr<GListModel> files(gtk_file_chooser_get_files(chooser));
    for (guint i = 0; files && i < g_list_model_get_n_items(files.get()); ++i) {
      GObjectPtr<GFile> file(G_FILE(g_list_model_get_item(files.get(), i)));
      // Files without a local path are left out, so the list can be shorter than the selection, or
      // empty.
      if (std::string path = path_of(file.get()); !path.empty()) paths.push_back(name_text(path));
    }
    resolve(call->reply, paths);
  } catch (...) {
    // The call state is released while unwinding, which answers the call with an error.
  }
}

}  // namespace

void DialogPlugin::invoke(std::string_view operation, const json& args, const shell::CallContext& context,
                          Responder reply) {
  if (operation != "open") {
    return reply.reject(shell::not_available_text(name(), operation));
  }
  // Arguments are read in order, and the first one that is invalid rejects the call.
  const CallArgs in(args, plugin_command(name(), operation));
  auto directory = in.flag("directory", false);
  if (!directory) return reject(reply, directory.error());
  auto multiple = in.flag("multiple", false);
  if (!multiple) return reject(reply, multiple.error());
  auto given_title = in.optional_text("title");
  if (!given_title) return reject(reply, given_title.error());
  const std::string title = given_title.value().value_or(directory.value() ? "Open Folder" : "Open File");
  auto start = in.optional_text("defaultPath");
  if (!start) return reject(reply, start.error());

  // With no window registry or no window under the label, the dialog opens without a parent.
  GtkWidget* window = host_.windows ? host_.windows->window(context.window_label) : nullptr;
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      title.c_str(), window ? GTK_WINDOW(window) : nullptr,
      directory.value() ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(native), multiple.value());
  if (start.value()) {
    // A path holding a NUL byte would be cut short by c_str(), so it is ignored, like a path that
    // fails stat.
    const std::string path = name_bytes(*start.value());
    struct stat info {};
    if (path.find('\0') == std::string::npos && ::stat(path.c_str(), &info) == 0) {
      GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
      // An existing folder becomes the current folder; any other existing path is preselected as
      // the file.
      if (S_ISDIR(info.st_mode)) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(native), file.get(), nullptr);
      } else {
        gtk_file_chooser_set_file(GTK_FILE_CHOOSER(native), file.get(), nullptr);
      }
    }
  }
  // The chooser's reference moves into PickerCall, which only on_response frees.
  auto* call = new PickerCall{GObjectPtr<GtkFileChooserNative>(native), multiple.value(), std::move(reply)};
  g_signal_connect(native, "response", G_CALLBACK(on_response), call);
  // invoke returns without answering; the answer comes from on_response.
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace vm::plugins::dialog
