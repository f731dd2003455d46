// Plug-ins that talk to the display, under a private Xvfb: clipboard text,
// drag-out and the folder picker.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "fake_host.h"
#include "plugins/clipboard_text/clipboard_plugin.h"
#include "plugins/dialog/dialog_plugin.h"
#include "plugins/drag/drag_plugin.h"

namespace vm::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Each test opens a 400 by 300 window, sets it as the host's main window for the plugins to use,
// and waits until it is mapped.
class WindowPluginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    gtk_window_present(GTK_WINDOW(window));
    // Plugins find the window through the host for the main context; a different window label, as
    // in the drag test, finds none.
    fake.windows.main_ = window;
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(window); }, 10s));
    // Gives the window a little more time to settle after mapping.
    pump_for(100ms);
  }
  void TearDown() override { gtk_window_destroy(GTK_WINDOW(window)); }

  FakeHost fake;
  GtkWidget* window = nullptr;
  shell::CallContext context = main_context();
  TempFolder dir;
};

// Reads the text of a display's clipboard.
std::optional<std::string> clipboard_text(GdkDisplay* display) {
  // Shared with the callback; `done` ends the wait below, and `text` stays empty if the clipboard
  // has no text.
  struct Read {
    bool done = false;
    std::optional<std::string> text;
  } read;
  gdk_clipboard_read_text_async(
      gdk_display_get_clipboard(display), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* state = static_cast<Read*>(data);
        // Answers newly allocated text or null. The text is copied into the optional before it is
        // freed.
        char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
        if (text) state->text = text;
        g_free(text);
        state->done = true;
      },
      &read);
  pump_until([&] { return read.done; }, 10s);
  return read.text;
}

TEST_F(WindowPluginsTest, ClipboardTextReachesOtherClientsOfTheDisplay) {
  plugins::clipboard_text::ClipboardPlugin plugin(fake.host());
  // Non-ASCII letters, an en dash and quotes, so the round trip checks UTF-8 and quoting, not only
  // ASCII.
  const std::string text = "/clips/Été – \"take 2\".mp4";
  ASSERT_TRUE(call(plugin, "write_text", {{"text", text}}, context).ok);

  // A second connection to the X server is another client: it reads through the selection.
  GdkDisplay* other = gdk_display_open(g_getenv("DISPLAY"));
  ASSERT_TRUE(other);
  EXPECT_EQ(clipboard_text(other), text);
  gdk_display_close(other);

  const Answer back = call(plugin, "read_text", json::object(), context);
  ASSERT_TRUE(back.ok) << back.error();
  EXPECT_EQ(back.value, text);
  // Non-string text is refused.
  EXPECT_FALSE(call(plugin, "write_text", {{"text", 5}}, context).ok);
}

// The bytes another program gets for `mime`, made the way the display's
// transfer makes them from the drag's value.
std::string serialize(const GValue* value, const char* mime) {
  struct Write {
    bool done = false;
  } write;
  // A growable in-memory stream that collects the serialized bytes.
  GOutputStream* stream = g_memory_output_stream_new_resizable();
  // GDK picks the serializer registered for `mime` and the GType held by `value`.
  gdk_content_serialize_async(
      stream, mime, value, G_PRIORITY_DEFAULT, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        // A failure is recorded without stopping the test, and `done` is set either way so the
        // wait ends.
        if (!gdk_content_serialize_finish(result, &error)) {
          ADD_FAILURE() << error->message;
          g_error_free(error);
        }
        static_cast<Write*>(data)->done = true;
      },
      &write);
  pump_until([&] { return write.done; }, 10s);
  g_output_stream_close(stream, nullptr, nullptr);
  const auto* bytes = static_cast<const char*>(g_memory_output_stream_get_data(G_MEMORY_OUTPUT_STREAM(stream)));
  // The data pointer can be null when nothing was written; the size is passed because the bytes
  // carry no terminator.
  std::string out(bytes ? bytes : "", g_memory_output_stream_get_data_size(G_MEMORY_OUTPUT_STREAM(stream)));
  g_object_unref(stream);
  return out;
}

void write_png(const std::string& path) {
  // 32 by 18 pixels, 4 bytes each, every byte 0x80: 2304 bytes, with rows 32 * 4 = 128 bytes
  // apart.
  std::vector<guchar> pixels(32 * 18 * 4, 0x80);
  GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
  GdkTexture* texture = gdk_memory_texture_new(32, 18, GDK_MEMORY_R8G8B8A8, bytes, 32 * 4);
  gdk_texture_save_to_png(texture, path.c_str());
  g_object_unref(texture);
  g_bytes_unref(bytes);
}

TEST_F(WindowPluginsTest, DragOutOffersTheClipAsAFileList) {
  plugins::drag::DragPlugin plugin(fake.host());
  // The space and '#' in the name must be escaped in a URI, so the later URI check covers
  // escaping.
  const std::string clip = dir / "my clip #1.mp4";
  const std::string thumb = dir / "thumb.png";
  write_file(clip, "video");
  write_png(thumb);

  const Answer answer = call(plugin, "start_drag", {{"items", {clip}}, {"icon", thumb}}, context);
  ASSERT_TRUE(answer.ok) << answer.error();
  GdkDrag* drag = plugin.current_drag();
  ASSERT_TRUE(drag);
  GdkContentProvider* content = gdk_drag_get_content(drag);
  GValue value = G_VALUE_INIT;
  g_value_init(&value, GDK_TYPE_FILE_LIST);
  // The provider has to produce a GdkFileList holding exactly the one dragged file.
  ASSERT_TRUE(gdk_content_provider_get_value(content, &value, nullptr));
  // Answers a new list of borrowed GFiles, so only the list itself is freed below.
  GSList* files = gdk_file_list_get_files(static_cast<GdkFileList*>(g_value_get_boxed(&value)));
  ASSERT_EQ(g_slist_length(files), 1u);
  char* path = g_file_get_path(G_FILE(files->data));
  EXPECT_EQ(std::string(path), clip);
  g_free(path);
  g_slist_free(files);

  // Adds every MIME type the offered formats can be serialized to, which is how text/uri-list
  // appears for a file list.
  GdkContentFormats* formats =
      gdk_content_formats_union_serialize_mime_types(gdk_content_provider_ref_formats(content));
  EXPECT_TRUE(gdk_content_formats_contain_mime_type(formats, "text/uri-list"));
  gdk_content_formats_unref(formats);
  GFile* file = g_file_new_for_path(clip.c_str());
  char* uri = g_file_get_uri(file);
  // The bytes a receiving program gets for text/uri-list contain the file's escaped URI.
  EXPECT_NE(serialize(&value, "text/uri-list").find(uri), std::string::npos) << "other programs get a URI list";
  g_free(uri);
  g_object_unref(file);
  g_value_unset(&value);
  EXPECT_TRUE(gtk_drag_icon_get_child(GTK_DRAG_ICON(gtk_drag_icon_get_for_drag(drag)))) << "the thumbnail is the icon";
}

TEST_F(WindowPluginsTest, DragOutNeedsRealFilesButNoIcon) {
  plugins::drag::DragPlugin plugin(fake.host());
  write_file(dir / "a.mp4", "x");
  EXPECT_FALSE(call(plugin, "start_drag", {{"items", {dir / "missing.mp4"}}}, context).ok);
  // A missing file and an empty list are both refused, and neither leaves a drag behind.
  EXPECT_FALSE(call(plugin, "start_drag", {{"items", json::array()}}, context).ok);
  EXPECT_FALSE(plugin.current_drag());
  const Answer answer =
      call(plugin, "start_drag", {{"items", {dir / "a.mp4"}}, {"icon", "http://127.0.0.1:1/x/thumb.jpg"}}, context);
  EXPECT_TRUE(answer.ok) << answer.error();
  EXPECT_TRUE(plugin.current_drag()) << "an unusable icon leaves the default picture";
  shell::CallContext nowhere = context;
  nowhere.window_label = "other";
  EXPECT_FALSE(call(plugin, "start_drag", {{"items", {dir / "a.mp4"}}}, nowhere).ok);
}

// Polls the toplevel windows for up to 10 s for a visible file chooser, and answers null if none
// appears. Each item from the list model is a new reference and is released after the check.
GtkFileChooser* find_chooser() {
  GtkFileChooser* found = nullptr;
  pump_until(
      [&] {
        GListModel* windows = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(windows) && !found; ++i) {
          GObject* item = static_cast<GObject*>(g_list_model_get_item(windows, i));
          if (GTK_IS_FILE_CHOOSER(item) && gtk_widget_get_visible(GTK_WIDGET(item))) found = GTK_FILE_CHOOSER(item);
          g_object_unref(item);
        }
        return found != nullptr;
      },
      10s);
  return found;
}

TEST_F(WindowPluginsTest, FolderPickerStartsInTheDefaultFolderAndAnswersTheChoice) {
  plugins::dialog::DialogPlugin plugin(fake.host());
  std::filesystem::create_directories(dir / "Clips/Keep");

  struct Pending {
    std::optional<Answer> answer;
  };
  // The plugin is invoked directly with a responder, because the answer only arrives once the
  // dialog has been answered; `pending` is filled then.
  const auto open_picker = [&](Pending& pending) {
    plugin.invoke("open", {{"directory", true}, {"multiple", false}, {"defaultPath", dir / "Clips"}}, context,
                  Responder([&pending](bool ok, std::string text) {
                    // The answer text is JSON: null on cancel, the chosen path on accept.
                    pending.answer = Answer{ok, json::parse(text)};
                  }));
  };

  Pending cancelled;
  open_picker(cancelled);
  GtkFileChooser* chooser = find_chooser();
  ASSERT_TRUE(chooser);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(pump_until([&] { return cancelled.answer.has_value(); }, 10s));
  EXPECT_TRUE(cancelled.answer->ok);
  EXPECT_TRUE(cancelled.answer->value.is_null()) << "cancel answers null";

  // Accepting with nothing selected chooses the folder the picker shows: the default one.
  Pending chosen;
  open_picker(chosen);
  chooser = find_chooser();
  ASSERT_TRUE(chooser);
  // Lets the picker open the default folder before the choice is accepted.
  pump_for(300ms);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(pump_until([&] { return chosen.answer.has_value(); }, 10s));
  ASSERT_TRUE(chosen.answer->ok) << chosen.answer->error();
  // Nothing was selected, so the folder shown, Clips, is the answer and not its subfolder Keep.
  EXPECT_EQ(chosen.answer->value, dir / "Clips");
}

}  // namespace
}  // namespace vm::test
