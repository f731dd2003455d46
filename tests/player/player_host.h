// A host for the player plug-in in tests: a blocking pool of plain threads,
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

#include "core/responder.h"
#include "shell/plugin.h"

namespace vm::player::testing {

class ThreadWorkQueue final : public shell::WorkQueue {
 public:
  ~ThreadWorkQueue() override {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& thread : threads) thread.join();
  }
  void run_blocking(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    threads_.emplace_back(std::move(work));
  }
  void on_main(std::function<void()> work) override {
    auto* job = new std::function<void()>(std::move(work));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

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
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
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
    auto* moved = new std::pair<std::shared_ptr<Answer>, std::pair<bool, std::string>>(answer, {ok, std::move(json)});
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto& [target, result] = *static_cast<decltype(moved)>(data);
          target->ok = result.first;
          target->value = nlohmann::json::parse(result.second);
          target->arrived = true;
          return G_SOURCE_REMOVE;
        },
        moved, [](gpointer data) { delete static_cast<decltype(moved)>(data); });
  });
}

}  // namespace vm::player::testing
