/*
 * Keeps per-page resources under one mutex, delivers events to the page on the main thread, and
 * resolves native widgets for the main window. Each resource gets an id from one counter shared by
 * all pages. Resources leave the table under the lock but are destroyed after it is released. An
 * event is serialised on the emitting thread and handed to whatever target is set when the queued
 * call runs on the main thread.
 */
#include "shell/host/host_services.h"

#include "core/json_text.h"
#include "core/main_thread.h"
#include "shell/window/main_window.h"

namespace vm::shell {

std::uint32_t PageResources::add(PageId page, std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  // Ids are unique across pages, not only within one, until the counter wraps. Zero is never
  // handed out.
  const std::uint32_t rid = next_++;
  pages_[page][rid] = std::move(resource);
  return rid;
}

std::shared_ptr<Resource> PageResources::get(PageId page, std::uint32_t rid) {
  std::lock_guard lock(mutex_);
  const auto found = pages_.find(page);
  if (found == pages_.end()) return nullptr;
  const auto item = found->second.find(rid);
  return item == found->second.end() ? nullptr : item->second;
}

bool PageResources::close(PageId page, std::uint32_t rid) {
  // Declared before the lock so that it is destroyed after the lock is released.
  std::shared_ptr<Resource> closing;  // released outside the lock
  std::lock_guard lock(mutex_);
  const auto found = pages_.find(page);
  if (found == pages_.end()) return false;
  const auto item = found->second.find(rid);
  if (item == found->second.end()) return false;
  closing = std::move(item->second);
  found->second.erase(item);
  return true;
}

void PageResources::release_page(PageId page) {
  std::map<std::uint32_t, std::shared_ptr<Resource>> closing;
  {
    std::lock_guard lock(mutex_);
    const auto found = pages_.find(page);
    if (found == pages_.end()) return;
    // The page's map is moved out under the lock and destroyed when the function returns, so
    // resource destructors run unlocked.
    closing = std::move(found->second);
    pages_.erase(found);
  }
}

void EventRouter::emit(std::string_view window_label, std::string_view event, nlohmann::json payload) {
  std::string json = json_text(payload);
  run_on_main(
      [target = target_, window = std::string(window_label), name = std::string(event), json = std::move(json)] {
        // With no target set yet, the event is dropped.
        if (*target) (*target)(window, name, json);
      });
}

void EventRouter::set_target(Target target) { *target_ = std::move(target); }

GtkWidget* WindowRegistry::window(std::string_view window_label) {
  // Only the label "main" resolves; any other label, or no main window, gives null.
  return main_ != nullptr && window_label == "main" ? main_->window() : nullptr;
}

GtkWidget* WindowRegistry::video_slot(std::string_view window_label) {
  return main_ != nullptr && window_label == "main" ? main_->video_slot() : nullptr;
}

}  // namespace vm::shell
