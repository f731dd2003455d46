#include "plugins/fs/folder_watch.h"

#include <sys/stat.h>
#include <cerrno>

#include <nlohmann/json.hpp>

#include "core/os_error.h"

namespace vm::plugins::fs {
namespace {

std::string path_of(GFile* file) {
  GCharPtr path(file ? g_file_get_path(file) : nullptr);
  return path ? std::string(path.get()) : std::string();
}

}  // namespace

FolderWatch::FolderWatch(shell::EventSink* events, std::string window_label, std::chrono::milliseconds delay)
    : events_(events), window_label_(std::move(window_label)), delay_(delay) {}

FolderWatch::~FolderWatch() {
  if (timer_) g_source_remove(timer_);
  for (auto& monitor : monitors_) {
    g_signal_handlers_disconnect_by_data(monitor.get(), this);
    g_file_monitor_cancel(monitor.get());
  }
}

Result<void> FolderWatch::start(std::uint32_t rid, const std::vector<std::string>& paths) {
  rid_ = rid;
  for (const std::string& path : paths) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return fail("failed to watch " + path + ": " + os_error_text(errno));
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    GError* raw_error = nullptr;
    GFileMonitor* monitor = S_ISDIR(info.st_mode)
                                ? g_file_monitor_directory(file.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, &raw_error)
                                : g_file_monitor_file(file.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, &raw_error);
    GErrorPtr error(raw_error);
    if (!monitor) return fail("failed to watch " + path + ": " + (error ? error->message : "unknown error"));
    monitors_.emplace_back(monitor);
    g_signal_connect(monitor, "changed", G_CALLBACK(&FolderWatch::on_changed), this);
  }
  return {};
}

void FolderWatch::on_changed(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event, gpointer self) {
  try {
    auto* watch = static_cast<FolderWatch*>(self);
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
  for (auto& [kind, paths] : pending_) events.push_back({{"kind", std::move(kind)}, {"paths", std::move(paths)}});
  pending_.clear();
  seen_.clear();
  if (events_ && !events.empty()) {
    events_->emit(window_label_, "fs-watch", {{"rid", rid_}, {"events", std::move(events)}});
  }
}

}  // namespace vm::plugins::fs
