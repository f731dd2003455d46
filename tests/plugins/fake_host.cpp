/*
 * Backs the test host declared alongside it: an event log, a resource table whose ids are tied to
 * a page, a fixed call context, and helpers that run the default GLib main context until a plug-in
 * answers. The event log and the resource table each keep their own mutex, so emit and add can run
 * on any thread while the test reads. `call` and the tests' waits rest on `pump_until`, which
 * dispatches pending main-loop sources without blocking and gives up at a deadline. TempFolder and
 * the file helpers give each test a private folder and whole-file reads and writes.
 */
#include "fake_host.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <glib.h>

namespace vm::test {

void FakeEvents::emit(std::string_view window_label, std::string_view event, nlohmann::json payload) {
  std::lock_guard lock(mutex_);
  events_.push_back({std::string(window_label), std::string(event), std::move(payload)});
}

std::vector<RecordedEvent> FakeEvents::take() {
  std::lock_guard lock(mutex_);
  // Hands back every recorded event and leaves the log empty, so each event is taken exactly once.
  return std::exchange(events_, {});
}

std::size_t FakeEvents::count() {
  std::lock_guard lock(mutex_);
  return events_.size();
}

std::uint32_t FakeResources::add(shell::PageId page, std::shared_ptr<shell::Resource> resource) {
  std::lock_guard lock(mutex_);
  // Ids start at 1 and only grow, so 0 is never a live id.
  const std::uint32_t rid = next_++;
  table_[rid] = {page, std::move(resource)};
  return rid;
}

std::shared_ptr<shell::Resource> FakeResources::get(shell::PageId page, std::uint32_t rid) {
  std::lock_guard lock(mutex_);
  const auto it = table_.find(rid);
  // A rid that belongs to another page reads as absent, exactly like an unknown rid.
  if (it == table_.end() || it->second.first != page) return nullptr;
  return it->second.second;
}

bool FakeResources::close(shell::PageId page, std::uint32_t rid) {
  std::shared_ptr<shell::Resource> gone;
  {
    std::lock_guard lock(mutex_);
    const auto it = table_.find(rid);
    if (it == table_.end() || it->second.first != page) return false;
    // The resource leaves the table under the lock, but its last reference, if the table held it,
    // drops only after the lock is released; a destructor that calls back into this table
    // therefore cannot deadlock on the mutex.
    gone = std::move(it->second.second);
    table_.erase(it);
  }
  return true;
}

void FakeResources::drop_page(shell::PageId page) {
  std::vector<std::shared_ptr<shell::Resource>> gone;
  {
    std::lock_guard lock(mutex_);
    for (auto it = table_.begin(); it != table_.end();) {
      if (it->second.first == page) {
        // Collected so the resources are released after the lock, for the same reason as in close.
        gone.push_back(std::move(it->second.second));
        it = table_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

std::size_t FakeResources::size() {
  std::lock_guard lock(mutex_);
  return table_.size();
}

shell::CallContext main_context(std::vector<const shell::Scope*> command_scopes, const shell::Scope* global_scope) {
  shell::CallContext context;
  context.window_label = "main";
  context.webview_label = "main";
  context.page = 1;
  context.command_scopes = std::move(command_scopes);
  context.global_scope = global_scope;
  return context;
}

const shell::Scope& all_paths() {
  // A function-local static, so the returned reference stays valid for contexts that keep a
  // pointer to it.
  static const shell::Scope scope{{{shell::ScopeEntry::Kind::Glob, "**"}}, {}};
  return scope;
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    // done is checked before the deadline, so a condition that already holds answers true even
    // with a zero timeout.
    if (std::chrono::steady_clock::now() > deadline) return false;
    // A non-blocking iteration; when it dispatched nothing, sleeping 1 ms keeps the wait from
    // spinning the CPU.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

void pump_for(std::chrono::milliseconds duration) {
  pump_until([] { return false; }, duration);
}

Answer call(shell::Plugin& plugin, std::string_view operation, const nlohmann::json& args,
            const shell::CallContext& context, std::chrono::milliseconds timeout) {
  // Shared with the responder, so an answer that arrives after a timeout still writes into memory
  // that is alive.
  auto state = std::make_shared<std::pair<std::mutex, std::optional<Answer>>>();
  plugin.invoke(operation, args, context, Responder([state](bool ok, std::string json) {
                  std::lock_guard lock(state->first);
                  state->second = Answer{ok, nlohmann::json::parse(json)};
                }));
  const bool answered = pump_until(
      [&] {
        std::lock_guard lock(state->first);
        return state->second.has_value();
      },
      timeout);
  // A timeout answers with a string value, which error() then returns as the message.
  if (!answered) return Answer{false, "test: no answer in time"};
  std::lock_guard lock(state->first);
  return *state->second;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vm-plugins-XXXXXX").string();
  // g_mkdtemp fills in the XXXXXX of the buffer in place, so pattern holds the created folder's
  // name afterwards.
  if (!g_mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // A file that cannot be opened gives an empty string.
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace vm::test
