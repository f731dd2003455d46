/*
 * Wraps one libmpv handle for the player. open creates and initialises the handle with the start
 * options, records the start values of the resettable properties and starts observing. park
 * unobserves those properties, stops the clip, waits up to two seconds for it to unload, restores
 * the start values and discards pending events; resume clears the load bookkeeping and observes
 * again, so a parked session can be started once more. load records the path of each playlist
 * entry under paths_mutex_, and drain_events reads it back when a file starts. Property changes
 * are tagged with that path, and load outcomes are keyed by playlist entry.
 */
#include "plugins/player/mpv_session.h"

#include <chrono>
#include <cstdint>

#include "core/utf8.h"
#include "plugins/player/property_value.h"

namespace vm::player {

namespace {

struct MpvFree {
  void operator()(char* text) const { mpv_free(text); }
};

// What the page may change on a running player (and the plug-in's margins):
// set back to their start values when the player is parked.
constexpr const char* kResetOnPark[] = {
    "pause",
    "volume",
    "mute",
    "speed",
    "loop-file",
    "aid",
    "lavfi-complex",
    "video-margin-ratio-left",
    "video-margin-ratio-right",
    "video-margin-ratio-top",
    "video-margin-ratio-bottom",
};

// How long parking waits for libmpv to unload the clip it played.
constexpr std::chrono::seconds kUnloadWait{2};

// libmpv error codes are negative; zero and positive codes count as success.
Result<void> check(int code, std::string_view what) {
  if (code >= 0) return {};
  return fail(std::string(what) + ": " + mpv_error_text(code));
}

}  // namespace

std::string mpv_error_text(int code) { return mpv_error_string(code); }

MpvSession::MpvSession(MpvHandlePtr handle) : handle_(std::move(handle)) {}

// Clears the wakeup callback so libmpv no longer holds this object's address once it is gone.
MpvSession::~MpvSession() {
  if (handle_) mpv_set_wakeup_callback(handle_.get(), nullptr, nullptr);
}

Result<std::unique_ptr<MpvSession>> MpvSession::open(const OptionList& options,
                                                     const std::vector<ObservedProperty>& observed) {
  MpvHandlePtr handle(mpv_create());
  if (!handle) return fail("could not create the player (out of memory)");
  // Options are applied before mpv_initialize, and the first failing option ends open with its
  // name, value and libmpv's text.
  for (const auto& [name, value] : options) {
    const int code = mpv_set_option_string(handle.get(), name.c_str(), value.c_str());
    if (code < 0) return fail("option " + name + "=" + value + ": " + mpv_error_text(code));
  }
  if (auto ok = check(mpv_initialize(handle.get()), "could not initialise the player"); !ok) return fail(ok.error());
  std::unique_ptr<MpvSession> session(new MpvSession(std::move(handle)));
  // Start values are read after initialisation. A property whose string read fails is skipped and
  // so is not reset by park.
  for (const char* name : kResetOnPark) {
    char* raw = mpv_get_property_string(session->handle(), name);
    if (raw == nullptr) continue;
    session->start_values_.emplace_back(name, raw);
    mpv_free(raw);
  }
  if (auto ok = session->observe(observed); !ok) return fail(ok.error());
  return session;
}

Result<void> MpvSession::observe(const std::vector<ObservedProperty>& observed) {
  for (const auto& property : observed) {
    // Reply ids run 1, 2, 3… (observed_ + 1), which lets park unobserve by counting up to
    // observed_. If observing fails partway, observed_ still counts the ones that succeeded.
    const int code =
        mpv_observe_property(handle_.get(), observed_ + 1, property.name.c_str(), to_mpv_format(property.format));
    if (code < 0) return fail("observing " + property.name + ": " + mpv_error_text(code));
    ++observed_;
  }
  return {};
}

void MpvSession::discard_events() {
  for (;;) {
    // A zero timeout returns at once, and MPV_EVENT_NONE means the queue is empty.
    const mpv_event* event = mpv_wait_event(handle_.get(), 0);
    if (event == nullptr || event->event_id == MPV_EVENT_NONE) return;
  }
}

void MpvSession::park() {
  // These ids match the reply ids handed out by observe.
  for (std::uint64_t id = 1; id <= observed_; ++id) mpv_unobserve_property(handle_.get(), id);
  observed_ = 0;
  const char* stop[] = {"stop", nullptr};
  (void)mpv_command(handle_.get(), stop);
  // "stop" only asks the core to unload the clip; until it has, the clip's
  // path and its end-of-file event could still reach the next start.
  const auto until = std::chrono::steady_clock::now() + kUnloadWait;
  while (has_loaded_clip() && std::chrono::steady_clock::now() < until) (void)mpv_wait_event(handle_.get(), 0.02);
  // Restored after the stop so the values from the page do not carry over to the next clip.
  for (const auto& [name, value] : start_values_)
    (void)mpv_set_property_string(handle_.get(), name.c_str(), value.c_str());
  // Drops the events that stop and the restores produced, so the next drain_events does not see
  // them.
  discard_events();
}

bool MpvSession::has_loaded_clip() const {
  char* raw = nullptr;
  // The string is freed through MpvFree whether or not the read succeeded.
  const int code = mpv_get_property(handle_.get(), "path", MPV_FORMAT_STRING, &raw);
  std::unique_ptr<char, MpvFree> text(raw);
  return code >= 0 && raw != nullptr;
}

Result<void> MpvSession::resume(const std::vector<ObservedProperty>& observed) {
  // Clears the state of the previous clip before observing again: the started entry, its path and
  // every entry-to-path record.
  discard_events();
  starting_entry_ = 0;
  started_path_ = nullptr;
  {
    std::lock_guard lock(paths_mutex_);
    entry_paths_.clear();
    requested_path_.clear();
  }
  return observe(observed);
}

void MpvSession::on_wakeup(void* self) {
  auto* session = static_cast<MpvSession*>(self);
  // libmpv may call this from one of its own threads; it only forwards to the stored function.
  if (session->wakeup_) session->wakeup_();
}

void MpvSession::set_wakeup(std::function<void()> wakeup) {
  // Unhooked first so that libmpv does not call on_wakeup while wakeup_ is being replaced; with an
  // empty function it stays unhooked.
  mpv_set_wakeup_callback(handle_.get(), nullptr, nullptr);
  wakeup_ = std::move(wakeup);
  if (wakeup_) mpv_set_wakeup_callback(handle_.get(), &MpvSession::on_wakeup, this);
}

Result<void> MpvSession::command(std::string_view name, const std::vector<std::string>& args) {
  std::string command_name(name);
  std::vector<const char*> argv;
  // Room for the name, every argument and the terminating null; the pointers borrow from
  // command_name and args, which outlive the call.
  argv.reserve(args.size() + 2);
  argv.push_back(command_name.c_str());
  for (const auto& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  const int code = mpv_command(handle_.get(), argv.data());
  if (code < 0) return fail(mpv_error_text(code));
  return {};
}

Result<nlohmann::json> MpvSession::get_property(std::string_view name, Format format) {
  const std::string property(name);
  int code = 0;
  nlohmann::json value;
  switch (format) {
    case Format::Flag: {
      int flag = 0;
      code = mpv_get_property(handle_.get(), property.c_str(), MPV_FORMAT_FLAG, &flag);
      if (code >= 0) value = value_to_json(MPV_FORMAT_FLAG, &flag);
      break;
    }
    case Format::Double: {
      double number = 0;
      code = mpv_get_property(handle_.get(), property.c_str(), MPV_FORMAT_DOUBLE, &number);
      if (code >= 0) value = value_to_json(MPV_FORMAT_DOUBLE, &number);
      break;
    }
    case Format::Int64: {
      std::int64_t number = 0;
      code = mpv_get_property(handle_.get(), property.c_str(), MPV_FORMAT_INT64, &number);
      if (code >= 0) value = value_to_json(MPV_FORMAT_INT64, &number);
      break;
    }
    case Format::String: {
      char* raw = nullptr;
      code = mpv_get_property(handle_.get(), property.c_str(), MPV_FORMAT_STRING, &raw);
      std::unique_ptr<char, MpvFree> text(raw);
      // For MPV_FORMAT_STRING the data is a pointer to the char*, as in property-change events,
      // hence &raw.
      if (code >= 0) value = value_to_json(MPV_FORMAT_STRING, &raw);
      break;
    }
  }
  // A property that is unavailable or unknown reads as JSON null rather than as an error.
  if (code == MPV_ERROR_PROPERTY_UNAVAILABLE || code == MPV_ERROR_PROPERTY_NOT_FOUND) return nlohmann::json(nullptr);
  if (code < 0) return fail(mpv_error_text(code));
  return value;
}

Result<void> MpvSession::set_property(std::string_view name, const nlohmann::json& value) {
  const std::string property(name);
  int code = 0;
  // The order of the tests decides the format: true goes as a flag, 3 as INT64 and 3.5 as DOUBLE.
  // Null, arrays and objects are refused.
  if (value.is_boolean()) {
    int flag = value.get<bool>() ? 1 : 0;
    code = mpv_set_property(handle_.get(), property.c_str(), MPV_FORMAT_FLAG, &flag);
  } else if (value.is_number_integer()) {
    std::int64_t number = value.get<std::int64_t>();
    code = mpv_set_property(handle_.get(), property.c_str(), MPV_FORMAT_INT64, &number);
  } else if (value.is_number_float()) {
    double number = value.get<double>();
    code = mpv_set_property(handle_.get(), property.c_str(), MPV_FORMAT_DOUBLE, &number);
  } else if (value.is_string()) {
    const std::string text = value.get<std::string>();
    code = mpv_set_property_string(handle_.get(), property.c_str(), text.c_str());
  } else {
    return fail("the value must be a boolean, a number or a string");
  }
  if (code < 0) return fail(mpv_error_text(code));
  return {};
}

Result<void> MpvSession::set_margins(const Margins& margins) {
  const std::pair<const char*, double> sides[] = {
      {"video-margin-ratio-left", margins.left},
      {"video-margin-ratio-right", margins.right},
      {"video-margin-ratio-top", margins.top},
      {"video-margin-ratio-bottom", margins.bottom},
  };
  // The first failing side stops the loop, and the sides set before it keep their new values.
  for (auto [name, ratio] : sides) {
    double value = ratio;
    const int code = mpv_set_property(handle_.get(), name, MPV_FORMAT_DOUBLE, &value);
    if (code < 0) return fail(std::string(name) + ": " + mpv_error_text(code));
  }
  return {};
}

Result<std::int64_t> MpvSession::load(const std::string& path) {
  {
    std::lock_guard lock(paths_mutex_);
    // Set before the command, so that path_of can fall back to this path for an entry that is not
    // yet in entry_paths_.
    requested_path_ = path;
  }
  const char* argv[] = {"loadfile", path.c_str(), nullptr};
  mpv_node result{};
  const int code = mpv_command_ret(handle_.get(), argv, &result);
  if (code < 0) return fail(mpv_error_text(code));
  std::int64_t entry = 0;
  // The entry id comes from the "playlist_entry_id" key of the returned map; if that key is
  // absent, 0 is returned, meaning no entry to wait for.
  if (result.format == MPV_FORMAT_NODE_MAP && result.u.list != nullptr) {
    for (int i = 0; i < result.u.list->num; ++i) {
      const mpv_node& value = result.u.list->values[i];
      if (std::string_view(result.u.list->keys[i]) == "playlist_entry_id" && value.format == MPV_FORMAT_INT64)
        entry = value.u.int64;
    }
  }
  mpv_free_node_contents(&result);
  if (entry != 0) {
    std::lock_guard lock(paths_mutex_);
    entry_paths_[entry] = path;
  }
  return entry;
}

void MpvSession::forget_entries_before(std::int64_t entry) {
  std::lock_guard lock(paths_mutex_);
  // Erases every key below `entry`: with keys {3, 4, 5} and entry 4, the keys {4, 5} remain.
  entry_paths_.erase(entry_paths_.begin(), entry_paths_.lower_bound(entry));
}

nlohmann::json MpvSession::path_of(std::int64_t entry) const {
  std::lock_guard lock(paths_mutex_);
  if (auto found = entry_paths_.find(entry); found != entry_paths_.end()) return name_text(found->second);
  // Falls back to the most recently requested path when the entry is unknown.
  return name_text(requested_path_);
}

MpvSession::Drained MpvSession::drain_events() {
  Drained drained;
  for (;;) {
    const mpv_event* event = mpv_wait_event(handle_.get(), 0);
    if (event == nullptr || event->event_id == MPV_EVENT_NONE) break;
    switch (event->event_id) {
      case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* change = static_cast<const mpv_event_property*>(event->data);
        if (change == nullptr) break;
        drained.changes.push_back({
            {"event", "property-change"},
            {"name", utf8_lossy(change->name ? change->name : "")},
            {"data", value_to_json(change->format, change->data)},
            {"path", started_path_},
        });
        break;
      }
      case MPV_EVENT_START_FILE:
        if (event->data != nullptr) {
          // Remembered because FILE_LOADED carries no entry id: the next load outcome uses this
          // one, and started_path_ tags later property changes.
          starting_entry_ = static_cast<const mpv_event_start_file*>(event->data)->playlist_entry_id;
          started_path_ = path_of(starting_entry_);
          forget_entries_before(starting_entry_);
        }
        break;
      case MPV_EVENT_FILE_LOADED:
        // An empty error text marks the entry as loaded.
        drained.loads.push_back({starting_entry_, {}});
        break;
      case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event->data);
        if (end == nullptr) break;
        std::string error;
        // Only an error end carries a text; every other end reason yields an empty text, which
        // counts as no failure.
        if (end->reason == MPV_END_FILE_REASON_ERROR) error = mpv_error_text(end->error);
        drained.loads.push_back({end->playlist_entry_id, std::move(error)});
        // Set for every END_FILE, whatever its reason.
        drained.clip_ended = true;
        break;
      }
      default:
        break;
    }
  }
  return drained;
}

}  // namespace vm::player
