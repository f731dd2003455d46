#include "plugins/fs/folder_watch.h"

#include <sys/stat.h>
#include <cerrno>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/os_error.h"
#include "core/utf8.h"

namespace vm::plugins::fs {
namespace {

std::string path_of(GFile* file) {
  GCharPtr path(file ? g_file_get_path(file) : nullptr);
  return path ? std::string(path.get()) : std::string();
}

// How often a folder whose drive went away is looked for.
constexpr guint kDriveLookIntervalMs = 1000;

// The drive that holds the path, or its nearest existing parent folder.
dev_t device_at_or_above(const std::string& path) {
  std::filesystem::path at(path);
  for (;;) {
    struct stat info {};
    if (::stat(at.c_str(), &info) == 0) return info.st_dev;
    if (!at.has_relative_path()) return 0;
    at = at.parent_path();
  }
}

// Every watch that is open (all of them live on the main thread).
std::set<FolderWatch*>& open_watches() {
  static std::set<FolderWatch*> watches;
  return watches;
}

}  // namespace

FolderWatch::FolderWatch(shell::EventSink* events, std::string window_label, std::chrono::milliseconds delay)
    : events_(events), window_label_(std::move(window_label)), delay_(delay) {
  open_watches().insert(this);
}

FolderWatch::~FolderWatch() {
  open_watches().erase(this);
  if (timer_) g_source_remove(timer_);
  if (drive_timer_) g_source_remove(drive_timer_);
  std::set<std::pair<dev_t, ino_t>> closed;
  for (auto& watched : watched_) {
    if (!watched.monitor) continue;
    stop(watched.monitor.get());
    closed.insert(watched.target);
  }
  // The system keeps one watch per folder, which the monitors of all the paths
  // that lead to it share (a folder and a link to it): cancelling ours ended it
  // for the other watches of the same folder too, so they start theirs again.
  if (closed.empty()) return;
  for (FolderWatch* other : open_watches()) {
    try {
      other->watch_again(closed);
    } catch (...) {
      // A destructor lets nothing out; that watch stays as it is.
    }
  }
}

void FolderWatch::stop(GFileMonitor* monitor) {
  g_signal_handlers_disconnect_by_data(monitor, this);
  g_file_monitor_cancel(monitor);
}

void FolderWatch::watch_again(const std::set<std::pair<dev_t, ino_t>>& targets) {
  for (auto& watched : watched_) {
    if (!watched.monitor || !targets.contains(watched.target)) continue;
    stop(watched.monitor.get());
    watched.monitor.reset();
    // A folder that can no longer be watched is left unwatched, as it already was.
    if (auto watching = monitor(watched.path, watched.target)) watched.monitor = std::move(watching.value());
  }
}

Result<GObjectPtr<GFileMonitor>> FolderWatch::monitor(const std::string& path, std::pair<dev_t, ino_t>& target) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return fail("failed to watch " + path + ": " + os_error_text(errno));
  target = {info.st_dev, info.st_ino};
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GError* raw_error = nullptr;
  GObjectPtr<GFileMonitor> monitor(
      S_ISDIR(info.st_mode) ? g_file_monitor_directory(file.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, &raw_error)
                            : g_file_monitor_file(file.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, &raw_error));
  GErrorPtr error(raw_error);
  if (!monitor) return fail("failed to watch " + path + ": " + (error ? error->message : "unknown error"));
  g_signal_connect(monitor.get(), "changed", G_CALLBACK(&FolderWatch::on_changed), this);
  return monitor;
}

Result<void> FolderWatch::start(std::uint32_t rid, const std::vector<std::string>& paths) {
  rid_ = rid;
  for (const std::string& path : paths) {
    std::pair<dev_t, ino_t> target{};
    auto watching = monitor(path, target);
    if (!watching) return fail(watching.error());
    // As the monitor names it in its changes ("a/b/" is "a/b").
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    watched_.push_back({path_of(file.get()), std::move(watching.value()), 0, target});
  }
  return {};
}

void FolderWatch::drive_gone(Watched& watched) {
  // The file monitor would go on to watch whatever folder is left at the path
  // (the empty one a drive was mounted on) and never see the drive come back.
  stop(watched.monitor.get());
  // Let go of it once its "changed" signal, which is running now, is over.
  g_idle_add(
      [](gpointer monitor) {
        g_object_unref(monitor);
        return G_SOURCE_REMOVE;
      },
      watched.monitor.release());
  watched.away_device = device_at_or_above(watched.path);
  if (!drive_timer_) drive_timer_ = g_timeout_add(kDriveLookIntervalMs, &FolderWatch::on_look_for_drives, this);
}

bool FolderWatch::look_for_drives() {
  bool still_away = false;
  for (auto& watched : watched_) {
    if (watched.monitor) continue;
    struct stat info {};
    if (::stat(watched.path.c_str(), &info) == 0 && info.st_dev != watched.away_device) {
      if (auto watching = monitor(watched.path, watched.target)) {
        watched.monitor = std::move(watching.value());
        add("create", {watched.path});
        continue;
      }
    }
    still_away = true;
  }
  return still_away;
}

gboolean FolderWatch::on_look_for_drives(gpointer self) {
  auto* watch = static_cast<FolderWatch*>(self);
  try {
    if (watch->look_for_drives()) return G_SOURCE_CONTINUE;
  } catch (...) {
    // Looked for again on the next round.
    return G_SOURCE_CONTINUE;
  }
  watch->drive_timer_ = 0;
  return G_SOURCE_REMOVE;
}

void FolderWatch::on_changed(GFileMonitor* monitor, GFile* file, GFile* other, GFileMonitorEvent event, gpointer self) {
  try {
    auto* watch = static_cast<FolderWatch*>(self);
    if (event == G_FILE_MONITOR_EVENT_UNMOUNTED) {
      const std::string path = path_of(file);
      for (auto& watched : watch->watched_) {
        // The drive holding the watched folder went away: nothing at the path is it any more.
        if (watched.monitor.get() == monitor && watched.path == path) return watch->drive_gone(watched);
      }
    }
    switch (event) {
      case G_FILE_MONITOR_EVENT_CREATED:
      case G_FILE_MONITOR_EVENT_MOVED_IN:
        watch->add("create", {path_of(file)});
        break;
      case G_FILE_MONITOR_EVENT_CHANGED:
      case G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED:
        watch->add("modify", {path_of(file)});
        break;
      case G_FILE_MONITOR_EVENT_DELETED:
      case G_FILE_MONITOR_EVENT_MOVED_OUT:
        watch->add("remove", {path_of(file)});
        break;
      case G_FILE_MONITOR_EVENT_RENAMED:
        watch->add("rename", {path_of(file), path_of(other)});
        break;
      case G_FILE_MONITOR_EVENT_PRE_UNMOUNT:
      case G_FILE_MONITOR_EVENT_UNMOUNTED:
        watch->add("other", {path_of(file)});
        break;
      case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
      case G_FILE_MONITOR_EVENT_MOVED:
      default:
        // The end of a series of changes already reported.
        break;
    }
  } catch (...) {
    // A change that cannot be recorded is dropped; the next one still comes.
  }
}

void FolderWatch::add(std::string kind, std::vector<std::string> paths) {
  auto event = std::make_pair(std::move(kind), std::move(paths));
  if (!seen_.insert(event).second) return;
  pending_.push_back(std::move(event));
  if (!timer_) timer_ = g_timeout_add(static_cast<guint>(delay_.count()), &FolderWatch::on_timer, this);
}

gboolean FolderWatch::on_timer(gpointer self) {
  auto* watch = static_cast<FolderWatch*>(self);
  watch->timer_ = 0;
  try {
    watch->flush();
  } catch (...) {
    watch->pending_.clear();
    watch->seen_.clear();
  }
  return G_SOURCE_REMOVE;
}

void FolderWatch::flush() {
  nlohmann::json events = nlohmann::json::array();
  for (auto& [kind, paths] : pending_) {
    nlohmann::json texts = nlohmann::json::array();
    for (const std::string& path : paths) texts.push_back(name_text(path));
    events.push_back({{"kind", std::move(kind)}, {"paths", std::move(texts)}});
  }
  pending_.clear();
  seen_.clear();
  if (events_ && !events.empty()) {
    events_->emit(window_label_, "fs-watch", {{"rid", rid_}, {"events", std::move(events)}});
  }
}

}  // namespace vm::plugins::fs
