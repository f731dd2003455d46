/*
 * Serves the store operations for pages. Files are kept in stores_ by resolved path, so each is
 * loaded once and every handle shares it; a handle is a per-page resource pointing at the shared
 * StoreFile. Loading runs on the blocking pool and attaches the file in its completion, each set
 * restarts a GLib timeout for the automatic save, and the destructor writes the saves still
 * pending. alive_ makes completions that arrive after the plug-in is gone reject instead of
 * touching it.
 */
#include "plugins/store/store_plugin.h"

#include <cstdio>
#include <string_view>
#include <vector>
#include <utility>

#include <glib.h>

#include "config/app_dirs.h"
#include "plugins/common/blocking_call.h"
#include "core/answer.h"
#include "core/call_args.h"

namespace vm::plugins::store {
namespace {

using nlohmann::json;

// Saving soon after a change when the page asks for it without a delay.
constexpr long kDefaultAutosaveMs = 100;

// A page resource that only holds a reference to the shared file.
class StoreHandle : public shell::Resource {
 public:
  explicit StoreHandle(std::shared_ptr<StoreFile> store) : file(std::move(store)) {}
  std::shared_ptr<StoreFile> file;
};

// The automatic save's delay in milliseconds, -1 for none: false or absent
// (none), true (soon), or a delay up to an hour.
ArgResult<long> autosave_arg(const CallArgs& in) {
  const json* value = in.find("autoSave");
  // Absent, null and false all mean no automatic save.
  if (value == nullptr || value->is_null() || (value->is_boolean() && !value->get<bool>())) return -1L;
  if (value->is_boolean()) return kDefaultAutosaveMs;
  // Any number from 0 to 3.6e6 (an hour) is accepted and truncated: 250.7 becomes 250; negatives
  // and other types fail.
  if (value->is_number() && value->get<double>() >= 0 && value->get<double>() <= 3.6e6) {
    return static_cast<long>(value->get<double>());
  }
  return Err{in.unusable("autoSave", "not false, true or a delay from 0 to 3,600,000 milliseconds")};
}

}  // namespace

StorePlugin::~StorePlugin() {
  *alive_ = false;
  for (auto& [path, entry] : stores_) {
    // Only entries with a timer still set have a save waiting; it is written here, synchronously,
    // once the timer is removed.
    if (!entry.timer) continue;
    g_source_remove(entry.timer);
    if (auto saved = entry.file->save(); !saved) std::fprintf(stderr, "%s\n", saved.error().c_str());
  }
}

Result<std::string> StorePlugin::store_path(const std::string& name) {
  const std::string folder = config::app_data_dir();
  std::string_view rest = name;
  // An absolute name must start with the data folder and a slash; cutting the folder leaves that
  // slash, which the loop skips as an empty segment.
  if (!rest.empty() && rest.front() == '/') {
    if (!rest.starts_with(folder + "/")) return fail("the store path is outside the program's data folder: " + name);
    rest.remove_prefix(folder.size());
  }
  std::vector<std::string_view> segments;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    // Empty and "." segments drop out: "a//./b" resolves to a/b.
    if (segment.empty() || segment == ".") continue;
    if (segment != "..") {
      segments.push_back(segment);
    } else if (segments.empty()) {
      return fail("the store path is outside the program's data folder: " + name);
    } else {
      segments.pop_back();
    }
  }
  // Names that resolve to nothing, such as "." or "a/..", would name the folder itself.
  if (segments.empty()) return fail("the store path names no file: " + name);
  std::string path = folder;
  for (const std::string_view segment : segments) path.append("/").append(segment);
  return path;
}

void StorePlugin::invoke(std::string_view operation, const json& args, const shell::CallContext& context,
                         Responder reply) {
  const CallArgs in(args, plugin_command(name(), operation));
  // load needs no handle; get, set and save first find the store through the page's handle.
  if (operation == "load") return load(in, context, std::move(reply));
  if (operation != "get" && operation != "set" && operation != "save") {
    return reply.reject(shell::not_available_text(name(), operation));
  }
  auto file = file_of(in, context, reply);
  if (!file) return;
  if (operation == "get") {
    auto key = in.text("key");
    if (!key) return reject(reply, key.error());
    auto value = file->get(key.value());
    // A missing key answers exists false and a null value, so it can be told apart from a stored
    // null.
    return resolve(reply, json{{"exists", value.has_value()}, {"value", value.value_or(json())}});
  }
  if (operation == "set") {
    auto key = in.text("key");
    if (!key) return reject(reply, key.error());
    const json* value = in.find("value");
    // A set without a value stores null.
    file->set(key.value(), value == nullptr ? json() : *value);
    // This does nothing unless the store's entry asked for automatic saving.
    schedule_autosave(file->path());
    return reply.resolve_json("null");
  }
  // The explicit save runs on the blocking pool and answers the call with its result; the lambda's
  // copy keeps the file alive until the write ends.
  run_blocking_call(host_.work, std::move(reply), [file]() -> Result<json> {
    if (auto saved = file->save(); !saved) return fail(saved.error());
    return json();
  });
}

std::shared_ptr<StoreFile> StorePlugin::file_of(const CallArgs& in, const shell::CallContext& context,
                                                Responder& reply) {
  auto rid = in.rid();
  if (!rid) {
    reject(reply, rid.error());
    return nullptr;
  }
  // A rid that names another kind of resource also counts as an unknown store.
  auto handle = std::dynamic_pointer_cast<StoreHandle>(host_.resources->get(context.page, rid.value()));
  if (!handle) {
    reply.reject("unknown store");
    return nullptr;
  }
  return handle->file;
}

void StorePlugin::load(const CallArgs& in, const shell::CallContext& context, Responder reply) {
  auto name = in.path("path");
  if (!name) return reject(reply, name.error());
  auto autosave = autosave_arg(in);
  if (!autosave) return reject(reply, autosave.error());
  auto resolved = store_path(name.value());
  if (!resolved) return reject(reply, in.unusable("path", resolved.error()));
  const std::string path = std::move(resolved).value();

  // attach runs on the main thread, directly or from the completion, and keeps the first file
  // loaded for a path, so two loads of one path end up sharing it.
  const auto attach = [this, page = context.page, path,
                       autosave = autosave.value()](std::shared_ptr<StoreFile> loaded) -> std::uint32_t {
    Entry& entry = stores_[path];
    if (!entry.file) entry.file = std::move(loaded);
    // A later load without autoSave leaves an earlier delay in place; a later delay replaces it.
    if (autosave >= 0) entry.autosave_ms = autosave;
    return host_.resources->add(page, std::make_shared<StoreHandle>(entry.file));
  };
  // A file already loaded is attached at once without reading the disk.
  if (const auto known = stores_.find(path); known != stores_.end()) {
    return resolve(reply, attach(known->second.file));
  }
  // The loaded file passes from the pool job to the completion through this shared slot.
  auto loaded = std::make_shared<std::shared_ptr<StoreFile>>();
  run_blocking_call_then(
      host_.work, std::move(reply),
      [path, loaded]() -> Result<json> {
        auto file = StoreFile::load(path);
        if (!file) return fail(file.error());
        *loaded = std::move(file.value());
        return json();
      },
      [alive = alive_, attach, loaded](Result<json> result, Responder& answer) {
        // attach captures the plug-in, so it must not run once the plug-in is gone.
        if (!*alive) return answer.reject("the store plug-in has stopped");
        if (!result) return answer.reject(result.error());
        resolve(answer, attach(*loaded));
      });
}

void StorePlugin::schedule_autosave(const std::string& path) {
  const auto it = stores_.find(path);
  if (it == stores_.end() || it->second.autosave_ms < 0) return;
  Entry& entry = it->second;
  // Each set restarts the delay, so a burst of sets saves once, autosave_ms after the last.
  if (entry.timer) g_source_remove(entry.timer);
  struct Pending {
    StorePlugin* plugin;
    std::string path;
  };
  entry.timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(entry.autosave_ms),
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        Entry& due = pending->plugin->stores_[pending->path];
        // Cleared because returning G_SOURCE_REMOVE ends this source; the destructor then skips
        // the entry.
        due.timer = 0;
        pending->plugin->save_in_background(due.file);
        return G_SOURCE_REMOVE;
      },
      new Pending{this, path}, [](gpointer data) { delete static_cast<Pending*>(data); });
}

void StorePlugin::save_in_background(std::shared_ptr<StoreFile> file) {
  // No page waits on this save, so the responder throws its answer away and failures are only
  // logged.
  run_blocking_call(host_.work, Responder([](bool, std::string) {}), [file]() -> Result<json> {
    if (auto saved = file->save(); !saved) {
      std::fprintf(stderr, "automatic save failed: %s\n", saved.error().c_str());
      return fail(saved.error());
    }
    return json();
  });
}

}  // namespace vm::plugins::store
