// A watch on one or more folders (or files), not recursive. Changes are
// gathered for `delay` after the first one and then sent as one "fs-watch"
// event {rid, events: [{kind, paths}]}; a repeated identical change inside
// one batch is sent once. Closing the resource stops the watch and drops
// what was gathered. Lives on the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gio/gio.h>

#include "core/gobject_ptr.h"
#include "core/result.h"
#include "shell/plugin.h"

namespace vm::plugins::fs {

class FolderWatch : public shell::Resource {
 public:
  FolderWatch(shell::EventSink* events, std::string window_label, std::chrono::milliseconds delay);
  ~FolderWatch() override;
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Starts watching; `rid` is the resource id the events carry.
  Result<void> start(std::uint32_t rid, const std::vector<std::string>& paths);

 private:
  static void on_changed(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event, gpointer self);
  static gboolean on_timer(gpointer self);
  void add(std::string kind, std::vector<std::string> paths);
  void flush();

  shell::EventSink* events_;
  std::string window_label_;
  std::chrono::milliseconds delay_;
  std::uint32_t rid_ = 0;
  std::vector<GObjectPtr<GFileMonitor>> monitors_;
  std::vector<std::pair<std::string, std::vector<std::string>>> pending_;
  std::set<std::pair<std::string, std::vector<std::string>>> seen_;
  guint timer_ = 0;
};

}  // namespace vm::plugins::fs
