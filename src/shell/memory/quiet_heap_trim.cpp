/*
 * While the widget is mapped, each paint of its frame clock is reported to the policy. When the
 * policy asks, a GLib timeout runs a check that either waits out the remaining quiet time or trims
 * this process's malloc heap and calls `trim_others`. Map and unmap switch which clock is watched.
 * The destructor drops the clock, any pending timeout and the widget's handlers.
 */
#include "shell/memory/quiet_heap_trim.h"

#include <malloc.h>

#include <chrono>
#include <utility>

namespace vm::shell {

namespace {

// g_get_monotonic_time answers in microseconds, the unit of Duration.
QuietTrimPolicy::Duration monotonic_now() { return QuietTrimPolicy::Duration(g_get_monotonic_time()); }

}  // namespace

QuietHeapTrim::QuietHeapTrim(GtkWidget* widget, std::function<void()> trim_others)
    : trim_others_(std::move(trim_others)) {
  g_weak_ref_init(&widget_, widget);
  g_signal_connect(widget, "map", G_CALLBACK(on_map), this);
  g_signal_connect(widget, "unmap", G_CALLBACK(on_unmap), this);
  // A widget that is already mapped gets no "map" signal, so its clock is watched from here.
  if (gtk_widget_get_mapped(widget)) watch(gtk_widget_get_frame_clock(widget));
}

QuietHeapTrim::~QuietHeapTrim() {
  watch(nullptr);
  if (check_ != 0) g_source_remove(check_);
  if (GObject* widget = static_cast<GObject*>(g_weak_ref_get(&widget_))) {
    g_signal_handlers_disconnect_by_data(widget, this);
    g_object_unref(widget);
  }
  g_weak_ref_clear(&widget_);
}

void QuietHeapTrim::watch(GdkFrameClock* clock) {
  if (clock == clock_) return;
  if (clock_ != nullptr) {
    g_signal_handler_disconnect(clock_, paint_handler_);
    g_object_unref(clock_);
    paint_handler_ = 0;
  }
  clock_ = clock != nullptr ? GDK_FRAME_CLOCK(g_object_ref(clock)) : nullptr;
  if (clock_ != nullptr) paint_handler_ = g_signal_connect(clock_, "after-paint", G_CALLBACK(on_after_paint), this);
}

void QuietHeapTrim::on_map(GtkWidget* widget, gpointer self) {
  static_cast<QuietHeapTrim*>(self)->watch(gtk_widget_get_frame_clock(widget));
}

void QuietHeapTrim::on_unmap(GtkWidget*, gpointer self) { static_cast<QuietHeapTrim*>(self)->watch(nullptr); }

void QuietHeapTrim::on_after_paint(GdkFrameClock*, gpointer data) {
  auto* self = static_cast<QuietHeapTrim*>(data);
  if (self->policy_.painted(monotonic_now())) self->schedule(QuietTrimPolicy::kQuietFor);
}

void QuietHeapTrim::schedule(QuietTrimPolicy::Duration delay) {
  // duration_cast truncates, so a wait of 2999.6 ms would fire at 2999 ms, before the quiet time
  // is up, and the check would only schedule again; the extra millisecond prevents that.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(delay).count() + 1;
  check_ = g_timeout_add(static_cast<guint>(ms), &on_check, this);
}

gboolean QuietHeapTrim::on_check(gpointer data) {
  auto* self = static_cast<QuietHeapTrim*>(data);
  // The source ends once this returns, so its id is cleared first; otherwise the destructor would
  // remove it a second time, and schedule stores the new id here.
  self->check_ = 0;
  const auto decision = self->policy_.check(monotonic_now());
  if (const auto* wait = std::get_if<QuietTrimPolicy::WaitFor>(&decision)) {
    self->schedule(wait->delay);
  } else {
    malloc_trim(0);
    if (self->trim_others_) self->trim_others_();
  }
  return G_SOURCE_REMOVE;
}

}  // namespace vm::shell
