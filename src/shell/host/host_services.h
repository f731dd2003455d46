// The services the shell lends to plug-ins: events to the page, the per-page
// resource table, the task runtime (as a work queue) and the native windows.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "shell/plugin.h"

namespace vm::shell {

class MainWindow;

class PageResources final : public ResourceTable {
 public:
  std::uint32_t add(PageId page, std::shared_ptr<Resource> resource) override;
  std::shared_ptr<Resource> get(PageId page, std::uint32_t rid) override;
  bool close(PageId page, std::uint32_t rid) override;
  // Drops every resource of a page (reload, navigation, window closed).
  void release_page(PageId page);

 private:
  std::mutex mutex_;
  std::uint32_t next_ = 1;
  std::map<PageId, std::map<std::uint32_t, std::shared_ptr<Resource>>> pages_;
};

// Serialises the payload where it is emitted and hands it to the page on the
// main thread, once the web view exists.
class EventRouter final : public EventSink {
 public:
  using Target = std::function<void(const std::string& window, const std::string& event, const std::string& json)>;
  void emit(std::string_view window_label, std::string_view event, nlohmann::json payload) override;
  void set_target(Target target);  // main thread

 private:
  std::shared_ptr<Target> target_ = std::make_shared<Target>();
};

class WindowRegistry final : public WindowHost {
 public:
  GtkWidget* window(std::string_view window_label) override;
  GtkWidget* video_slot(std::string_view window_label) override;
  void set_main(MainWindow* window) { main_ = window; }
  MainWindow* main() const { return main_; }

 private:
  MainWindow* main_ = nullptr;
};

struct HostServices {
  explicit HostServices(WorkQueue& work_queue) : work(work_queue) {}
  PageResources resources;
  WorkQueue& work;
  EventRouter events;
  WindowRegistry windows;

  PluginHost host() { return PluginHost{&events, &resources, &work, &windows}; }
};

}  // namespace vm::shell
