// Gives freed heap memory back to the system once the window is quiet
// (quiet_trim_policy.h): this process's malloc heaps, and whatever
// `trim_others` asks of the other processes.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "shell/memory/quiet_trim_policy.h"

namespace vm::shell {

class QuietHeapTrim {
 public:
  /** Watches the frames of `widget`'s window while it is mapped. */
  QuietHeapTrim(GtkWidget* widget, std::function<void()> trim_others);
  ~QuietHeapTrim();
  QuietHeapTrim(const QuietHeapTrim&) = delete;
  QuietHeapTrim& operator=(const QuietHeapTrim&) = delete;

 private:
  static void on_map(GtkWidget* widget, gpointer self);
  static void on_unmap(GtkWidget* widget, gpointer self);
  static void on_after_paint(GdkFrameClock* clock, gpointer self);
  static gboolean on_check(gpointer self);
  void watch(GdkFrameClock* clock);
  void schedule(QuietTrimPolicy::Duration delay);

  GWeakRef widget_;
  std::function<void()> trim_others_;
  QuietTrimPolicy policy_;
  GdkFrameClock* clock_ = nullptr;  // held (a reference) while watched
  gulong paint_handler_ = 0;
  guint check_ = 0;
};

}  // namespace vm::shell
