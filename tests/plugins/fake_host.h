// A plug-in host for tests: an event recorder, a resource table, the real
// task runtime (results come back through the default main context), and a
// window host with at most one window. `Call` invokes an operation and
// runs the main loop until it is answered.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/task_runtime.h"
#include "shell/plugin.h"

namespace vm::test {

struct RecordedEvent {
  std::string window;
  std::string event;
  nlohmann::json payload;
};

class FakeEvents : public shell::EventSink {
 public:
  void emit(std::string_view window_label, std::string_view event, nlohmann::json payload) override;
  std::vector<RecordedEvent> take();
  std::size_t count();

 private:
  std::mutex mutex_;
  std::vector<RecordedEvent> events_;
};

class FakeResources : public shell::ResourceTable {
 public:
  std::uint32_t add(shell::PageId page, std::shared_ptr<shell::Resource> resource) override;
  std::shared_ptr<shell::Resource> get(shell::PageId page, std::uint32_t rid) override;
  bool close(shell::PageId page, std::uint32_t rid) override;
  // Drops every resource of a page, as the shell does when the page goes.
  void drop_page(shell::PageId page);
  std::size_t size();

 private:
  std::mutex mutex_;
  std::uint32_t next_ = 1;
  std::map<std::uint32_t, std::pair<shell::PageId, std::shared_ptr<shell::Resource>>> table_;
};

class FakeWindows : public shell::WindowHost {
 public:
  GtkWidget* window(std::string_view label) override { return label == "main" ? main_ : nullptr; }
  GtkWidget* video_slot(std::string_view) override { return nullptr; }
  GtkWidget* main_ = nullptr;
};

struct FakeHost {
  FakeEvents events;
  FakeResources resources;
  TaskRuntime work;
  FakeWindows windows;
  shell::PluginHost host() { return {&events, &resources, &work, &windows}; }
};

struct Answer {
  bool ok = false;
  nlohmann::json value;
  std::string error() const { return value.is_string() ? value.get<std::string>() : value.dump(); }
};

// The context of the main window's page 1, with the scopes given.
shell::CallContext main_context(std::vector<const shell::Scope*> command_scopes = {},
                                const shell::Scope* global_scope = nullptr);

// A scope that admits every path.
const shell::Scope& all_paths();

// Invokes and runs the default main context until the call is answered (or `timeout`).
Answer call(shell::Plugin& plugin, std::string_view operation, const nlohmann::json& args,
            const shell::CallContext& context, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Runs the default main context until `done` holds or `timeout` passes; answers `done()`.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
void pump_for(std::chrono::milliseconds duration);

// A fresh folder under the system's temporary folder, removed with its content.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

}  // namespace vm::test
