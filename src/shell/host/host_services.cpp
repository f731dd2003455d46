#include "shell/host/host_services.h"

#include <glib.h>

#include "commands/task_runtime.h"
#include "shell/window/main_window.h"

namespace vm::shell {

namespace {

gboolean run_once(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  try {
    (*work)();
  } catch (...) {
    // Work handed to the main loop must not throw; nothing to answer here.
  }
  return G_SOURCE_REMOVE;
}

void delete_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void run_on_main(std::function<void()> work) {
  auto* owned = new std::function<void()>(std::move(work));
  if (g_main_context_is_owner(g_main_context_default())) {
    // Already on the main loop's thread while it runs: run at once.
    run_once(owned);
    delete_work(owned);
    return;
  }
  // From any other thread, always queue. (g_main_context_invoke would run the
  // work right here on a worker thread once the loop has stopped and nobody
  // owns the context.)
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_once, owned, delete_work);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

std::uint32_t PageResources::add(PageId page, std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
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
    closing = std::move(found->second);
    pages_.erase(found);
  }
}

void BlockingWork::run_blocking(std::function<void()> work) {
  runtime_.spawn_blocking([work = std::move(work)] {
    try {
      work();
    } catch (...) {
      // Blocking work must answer its own call; an escaped exception ends only this work.
    }
  });
}

void BlockingWork::on_main(std::function<void()> work) { run_on_main(std::move(work)); }

void EventRouter::emit(std::string_view window_label, std::string_view event, nlohmann::json payload) {
  std::string json = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  run_on_main(
      [target = target_, window = std::string(window_label), name = std::string(event), json = std::move(json)] {
        if (*target) (*target)(window, name, json);
      });
}

void EventRouter::set_target(Target target) { *target_ = std::move(target); }

GtkWidget* WindowRegistry::window(std::string_view window_label) {
  return main_ != nullptr && window_label == "main" ? main_->window() : nullptr;
}

GtkWidget* WindowRegistry::video_slot(std::string_view window_label) {
  return main_ != nullptr && window_label == "main" ? main_->video_slot() : nullptr;
}

}  // namespace vm::shell
