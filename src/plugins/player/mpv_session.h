// One libmpv instance. Every call here may block (libmpv waits for its core)
// and belongs on the blocking pool, except drain_events, which the main
// thread calls when the wakeup callback has scheduled it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <mpv/client.h>
#include <nlohmann/json.hpp>

#include "core/result.h"
#include "plugins/player/margins.h"
#include "plugins/player/start_config.h"

namespace vm::player {

struct MpvHandleDelete {
  void operator()(mpv_handle* handle) const { mpv_terminate_destroy(handle); }
};
using MpvHandlePtr = std::unique_ptr<mpv_handle, MpvHandleDelete>;

class MpvSession {
 public:
  // Creates the instance, applies `options` in order, initialises it and
  // observes `observed`. Fails with libmpv's text naming what was refused.
  static Result<std::unique_ptr<MpvSession>> open(const OptionList& options,
                                                  const std::vector<ObservedProperty>& observed);

  MpvSession(const MpvSession&) = delete;
  MpvSession& operator=(const MpvSession&) = delete;
  ~MpvSession();  // stops the wakeup callback, then terminates the instance

  // `wakeup` runs on one of libmpv's threads whenever events are waiting; it
  // must only schedule a drain. Called once right away when events wait.
  void set_wakeup(std::function<void()> wakeup);

  // Runs a command given as separate arguments (never one command line).
  Result<void> command(std::string_view name, const std::vector<std::string>& args);
  // Null when the property is unavailable or unknown.
  Result<nlohmann::json> get_property(std::string_view name, Format format);
  Result<void> set_property(std::string_view name, const nlohmann::json& value);
  Result<void> set_margins(const Margins& margins);

  // Starts loading a file (replacing the current one) and answers the
  // playlist entry id that its outcome will carry (0 when libmpv gives none).
  Result<std::int64_t> load(const std::string& path);

  // How loading one playlist entry ended: loaded, or failed with libmpv's
  // text ("loading failed", "unrecognized file format", …). An entry that
  // was replaced before it loaded counts as loaded.
  struct LoadOutcome {
    std::int64_t entry = 0;
    std::string error;  // empty: loaded
  };

  struct Drained {
    // {"event": "property-change", "name", "data", "path"} for each property
    // change; "path" is the file of the load that started last (as given to
    // `load`), or null before the first one, so a page can tell a late
    // change of the clip before from one of the clip it has moved on to.
    std::vector<nlohmann::json> changes;
    std::vector<LoadOutcome> loads;
    // A clip was unloaded (ended, replaced or failed).
    bool clip_ended = false;
  };

  // Takes every waiting event without blocking.
  Drained drain_events();

  mpv_handle* handle() const { return handle_.get(); }

  // Puts the instance at rest for a later start with the same options: stops
  // observing, unloads the file, sets every property a page may change back
  // to its value at start and drops the waiting events. The wakeup must be
  // cleared first. Failures of single steps are ignored: a later start gets
  // the same instance either way.
  void park();
  // Takes a parked instance up again: drops the events that came in since
  // and observes `observed`, which reports every current value once, as a
  // fresh instance does.
  Result<void> resume(const std::vector<ObservedProperty>& observed);

 private:
  explicit MpvSession(MpvHandlePtr handle);
  // Whether a clip is still loaded (its path can be read).
  bool has_loaded_clip() const;
  static void on_wakeup(void* self);
  Result<void> observe(const std::vector<ObservedProperty>& observed);
  void discard_events();
  // The path given to the load that made `entry`.
  nlohmann::json path_of(std::int64_t entry) const;  // as the page's text of it
  void forget_entries_before(std::int64_t entry);

  MpvHandlePtr handle_;
  std::uint64_t observed_ = 0;  // ids 1 … observed_ are observed
  // Each property the page may change, with its text value right after start.
  std::vector<std::pair<std::string, std::string>> start_values_;
  std::function<void()> wakeup_;
  std::int64_t starting_entry_ = 0;  // drain side only
  nlohmann::json started_path_;      // drain side only: path of starting_entry_
  // Written by `load` (the lane), read by the drain (the main thread). A file
  // can start before its load has noted the entry: that is the path asked for last.
  mutable std::mutex paths_mutex_;
  std::map<std::int64_t, std::string> entry_paths_;
  std::string requested_path_;
};

// libmpv's text for an error code, e.g. "property not found".
std::string mpv_error_text(int code);

}  // namespace vm::player
