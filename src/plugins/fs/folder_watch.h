// A watch on one or more folders (or files), not recursive. Changes are
// gathered for `delay` after the first one and then sent as one "fs-watch"
// event {rid, events: [{kind, paths}]}; a repeated identical change inside
// one batch is sent once. Closing the resource stops the watch and drops
// what was gathered. A watched folder whose drive is unmounted is looked for
// again until a folder on another drive stands at its path (the drive came
// back), which is then watched and reported as created. Lives on the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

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
  // One watched path. While its drive is away there is no monitor, and
  // `away_device` is the drive the path (or its nearest existing folder) is on instead.
  struct Watched {
    std::string path;
    GObjectPtr<GFileMonitor> monitor;
    dev_t away_device = 0;
    // The folder or file the monitor watches, whatever path leads to it.
    std::pair<dev_t, ino_t> target{};
  };

  Result<GObjectPtr<GFileMonitor>> monitor(const std::string& path, std::pair<dev_t, ino_t>& target);
  void watch_again(const std::set<std::pair<dev_t, ino_t>>& targets);
  // Ends a monitor and its reports to this watch.
  void stop(GFileMonitor* monitor);
  static void on_changed(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event, gpointer self);
  static gboolean on_timer(gpointer self);
  static gboolean on_look_for_drives(gpointer self);
  void drive_gone(Watched& watched);
  bool look_for_drives();
  void add(std::string kind, std::vector<std::string> paths);
  void flush();

  shell::EventSink* events_;
  std::string window_label_;
  std::chrono::milliseconds delay_;
  std::uint32_t rid_ = 0;
  std::vector<Watched> watched_;
  std::vector<std::pair<std::string, std::vector<std::string>>> pending_;
  std::set<std::pair<std::string, std::vector<std::string>>> seen_;
  guint timer_ = 0;
  guint drive_timer_ = 0;
};

}  // namespace vm::plugins::fs
