#include "shell/web_process/decoder_threads.h"

#include <dlfcn.h>
#include <glib-object.h>

#include <algorithm>
#include <atomic>
#include <string_view>
#include <thread>

namespace vm::shell {
namespace {

// libav's decoders are GStreamer elements whose type names start so, with
// this property (0: libav's own choice, a thread per core).
constexpr std::string_view kDecoderPrefix = "avdec_";
constexpr char kThreadsProperty[] = "max-threads";

std::atomic<int> running_decoders{0};

void on_decoder_gone(gpointer, GObject*) { running_decoders.fetch_sub(1, std::memory_order_relaxed); }

// Runs for every element added to any bin, on the thread that adds it, before
// the element has its format (the decoder opens with its thread count then).
gboolean on_element_added(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count < 2 || !G_VALUE_HOLDS_OBJECT(&values[1])) return TRUE;
  auto* element = static_cast<GObject*>(g_value_get_object(&values[1]));
  if (element == nullptr || !std::string_view(G_OBJECT_TYPE_NAME(element)).starts_with(kDecoderPrefix)) return TRUE;
  GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(element), kThreadsProperty);
  if (property == nullptr || property->value_type != G_TYPE_INT) return TRUE;
  // An element may be added to a bin again later: it is counted once, from
  // its first addition until it is finalised.
  static const GQuark counted = g_quark_from_static_string("vm-decoder-counted");
  if (g_object_get_qdata(element, counted) == nullptr) {
    g_object_set_qdata(element, counted, GINT_TO_POINTER(1));
    g_object_weak_ref(element, on_decoder_gone, nullptr);
    running_decoders.fetch_add(1, std::memory_order_relaxed);
  }
  const int cores = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  g_object_set(element, kThreadsProperty, decoder_threads(cores, running_decoders.load(std::memory_order_relaxed)),
               nullptr);
  return TRUE;
}

using InitCheck = gboolean (*)(int*, char***, GError**);
using TypeGetter = GType (*)();

}  // namespace

int decoder_threads(int cores, int running) { return std::max(1, cores / std::max(1, running)); }

void share_decoder_threads() {
  const auto init = reinterpret_cast<InitCheck>(dlsym(RTLD_DEFAULT, "gst_init_check"));
  const auto bin_type = reinterpret_cast<TypeGetter>(dlsym(RTLD_DEFAULT, "gst_bin_get_type"));
  if (init == nullptr || bin_type == nullptr) return;
  // What the process's first media element would do; WebKit's own call then
  // finds GStreamer initialised and returns at once.
  if (init(nullptr, nullptr, nullptr) == FALSE) return;
  const GType bin = bin_type();
  // The class holds the signal; it stays referenced for the process's life.
  g_type_class_ref(bin);
  const guint signal = g_signal_lookup("element-added", bin);
  if (signal != 0) g_signal_add_emission_hook(signal, 0, on_element_added, nullptr, nullptr);
}

}  // namespace vm::shell
