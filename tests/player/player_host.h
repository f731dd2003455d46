// A host for the player plug-in in tests: the real task runtime,
// the GLib main loop of the test thread as the main thread, and an event
// sink that records what the page would receive.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "core/main_thread.h"
#include "core/responder.h"
#include "core/task_runtime.h"
#include "shell/plugin.h"

namespace vm::player::testing {

struct RecordedEvent {
  std::string window;
  std::string name;
  nlohmann::json payload;
};

class RecordingSink final : public shell::EventSink {
 public:
  void emit(std::string_view window_label, std::string_view event, nlohmann::json payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(window_label), std::string(event), std::move(payload)});
  }
  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return events_.size();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  // Property changes of `property`, in arrival order.
  std::vector<nlohmann::json> changes(const std::string& property) const {
    std::vector<nlohmann::json> data;
    for (const auto& event : events())
      if (event.payload.value("name", "") == property) data.push_back(event.payload["data"]);
    return data;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedEvent> events_;
};

// Runs the main loop until `done` holds or `timeout` passes; answers `done`.
// The time allows for a busy machine, where starting libmpv alone can take seconds.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(30000)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline void pump_for(std::chrono::milliseconds time) {
  pump_until([] { return false; }, time);
}

// The answer of one call, filled in when it arrives.
struct Answer {
  bool arrived = false;
  bool ok = false;
  nlohmann::json value;
};

inline Responder answer_into(const std::shared_ptr<Answer>& answer) {
  return Responder([answer](bool ok, std::string json) {
    // Answers may come from pool threads; hand them to the main loop.
    run_on_main([answer, ok, json = std::move(json)] {
      answer->ok = ok;
      answer->value = nlohmann::json::parse(json);
      answer->arrived = true;
    });
  });
}

}  // namespace vm::player::testing
