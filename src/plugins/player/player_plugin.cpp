#include "plugins/player/player_plugin.h"

#include <sys/stat.h>

#include <atomic>

#include <utility>

#include <glib.h>
#include <gtk/gtk.h>

#include "core/answer.h"
#include "core/call_args.h"
#include "core/utf8.h"
#include "plugins/player/command_policy.h"
#include "plugins/player/heap_trim.h"
#include "plugins/player/load_waits.h"
#include "plugins/player/margins.h"
#include "plugins/player/mpv_session.h"
#include "plugins/player/property_value.h"
#include "plugins/player/serial_lane.h"
#include "plugins/player/video_slot.h"
#include "plugins/player/video_surface.h"

namespace vm::player {

// One started player. `session` is written by the start job and reset by the
// stop job, both on the window's lane; `closed`, `surface` and the event
// drain belong to the main thread. Once `closed` is set the main thread
// never touches `session` again, so the stop job may destroy it.
struct PlayerPlugin::Instance {
  std::string label;
  shell::PageId page = 0;
  shell::EventSink* events = nullptr;
  std::unique_ptr<MpvSession> session;
  bool closed = false;
  std::atomic<bool> drain_scheduled{false};
  std::unique_ptr<VideoSurface> surface;
  LoadWaits loads;
  bool started = false;    // the start succeeded (main thread)
  std::string config_key;  // what it was started with
};

// A stopped player kept at rest, so the next start with the same options
// takes it up at once instead of creating libmpv and its renderer anew.
// `session` belongs to the lane's jobs; the rest to the main thread.
struct Spare {
  std::unique_ptr<MpvSession> session;
};

struct PlayerPlugin::Window {
  explicit Window(WorkQueue& work) : lane(work) {}
  SerialLane lane;
  std::shared_ptr<Instance> current;
  bool has_spare = false;
  std::string spare_key;
  std::unique_ptr<VideoSurface> spare_surface;  // hidden, still in the slot
  std::shared_ptr<Spare> spare = std::make_shared<Spare>();
};

namespace {

using Json = nlohmann::json;
using InstancePtr = std::shared_ptr<PlayerPlugin::Instance>;
using SharedReply = std::shared_ptr<Responder>;

SharedReply share(Responder reply) { return std::make_shared<Responder>(std::move(reply)); }

std::string no_player(const std::string& label) { return "no player is running for window " + label; }

// Two starts with equal keys create equal players.
std::string config_key(const OptionList& options, const std::vector<ObservedProperty>& observed) {
  Json key = Json::array();
  for (const auto& [name, value] : options) key.push_back({name, value});
  for (const auto& property : observed) key.push_back({property.name, static_cast<int>(property.format)});
  return key.dump();
}

gboolean drain_on_main(gpointer data) {
  PlayerPlugin::Instance& instance = **static_cast<InstancePtr*>(data);
  instance.drain_scheduled.store(false);
  if (instance.closed || !instance.session) return G_SOURCE_REMOVE;
  const std::string event = "mpv-event-" + instance.label;
  auto drained = instance.session->drain_events();
  for (auto& payload : drained.changes) instance.events->emit(instance.label, event, std::move(payload));
  for (auto& load : drained.loads) instance.loads.ended(load.entry, std::move(load.error));
  if (drained.clip_ended) trim_heap_soon();
  return G_SOURCE_REMOVE;
}

void delete_instance_ref(gpointer data) { delete static_cast<InstancePtr*>(data); }

// libmpv's wakeup: schedule one drain on the main loop, nothing more.
void schedule_drain(const InstancePtr& instance) {
  if (instance->drain_scheduled.exchange(true)) return;
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, &drain_on_main, new InstancePtr(instance), &delete_instance_ref);
}

}  // namespace

PlayerPlugin::PlayerPlugin(shell::PluginHost host, PlayerOptions options) : host_(host), options_(std::move(options)) {}

PlayerPlugin::~PlayerPlugin() {
  // At exit: take the video areas down while their players still exist;
  // the players themselves end with the last reference to them.
  for (auto& [label, window] : windows_) {
    if (window->current) {
      window->current->closed = true;
      if (window->current->surface) take_from_slot(window->current->surface->widget());
      window->current->surface.reset();
      if (window->current->session) window->current->session->set_wakeup(nullptr);
    }
    if (window->spare_surface) take_from_slot(window->spare_surface->widget());
    window->spare_surface.reset();
  }
}

VideoSurface* PlayerPlugin::surface(std::string_view window_label) const {
  auto found = windows_.find(window_label);
  if (found == windows_.end() || !found->second->current) return nullptr;
  return found->second->current->surface.get();
}

void PlayerPlugin::invoke(std::string_view operation, const nlohmann::json& args, const shell::CallContext& context,
                          Responder reply) {
  try {
    const CallArgs in(args, plugin_command(name(), operation));
    auto label = in.text("windowLabel");
    if (!label) return reject(reply, label.error());
    auto slot = windows_.find(label.value());
    if (slot == windows_.end()) slot = windows_.emplace(label.value(), std::make_unique<Window>(*host_.work)).first;
    Window& window = *slot->second;

    if (operation == "start") return start(window, label.value(), in, context.page, std::move(reply));
    if (operation == "stop") return stop(window, std::move(reply));

    // The remaining operations act on the running player, in call order.
    std::function<Result<Json>(MpvSession&)> act;
    if (operation == "command") {
      auto name = in.text("name");
      if (!name) return reject(reply, name.error());
      auto list = in.texts("args");
      if (!list) return reject(reply, list.error());
      if (auto allowed = check_command(name.value(), list.value()); !allowed) return reply.reject(allowed.error());
      if (name.value() == "loadfile")
        return load(window, label.value(), name_bytes(list.value().front()), std::move(reply));
      act = [name = name.value(), list = list.value()](MpvSession& session) -> Result<Json> {
        if (auto done = session.command(name, list); !done) return fail(done.error());
        return Json(nullptr);
      };
    } else if (operation == "get_property") {
      auto name = in.text("name");
      if (!name) return reject(reply, name.error());
      auto format_text = in.text("format");
      if (!format_text) return reject(reply, format_text.error());
      auto format = parse_format(format_text.value());
      if (!format) return reject(reply, in.unusable("format", format.error()));
      act = [name = name.value(), format = format.value()](MpvSession& session) {
        return session.get_property(name, format);
      };
    } else if (operation == "set_property") {
      auto name = in.text("name");
      if (!name) return reject(reply, name.error());
      const Json* given = in.find("value");
      const Json value = given != nullptr ? *given : Json();
      auto text = value_text(value);
      if (!text) return reply.reject(text.error());
      if (auto allowed = check_property_write(name.value(), text.value()); !allowed)
        return reply.reject(allowed.error());
      act = [name = name.value(), value](MpvSession& session) -> Result<Json> {
        if (auto done = session.set_property(name, value); !done) return fail(done.error());
        return Json(nullptr);
      };
    } else if (operation == "set_video_margin_ratio") {
      const Json* ratio = in.find("ratio");
      auto margins = parse_margins(ratio != nullptr ? *ratio : Json());
      if (!margins) return reject(reply, in.unusable("ratio", margins.error()));
      act = [margins = margins.value()](MpvSession& session) -> Result<Json> {
        if (auto done = session.set_margins(margins); !done) return fail(done.error());
        return Json(nullptr);
      };
    } else {
      return reply.reject(shell::not_available_text(name(), operation));
    }

    if (!window.current) return reply.reject(no_player(label.value()));
    window.lane.post([instance = window.current, act = std::move(act), shared = share(std::move(reply))] {
      if (!instance->session) return shared->reject(no_player(instance->label));
      answer(*shared, act(*instance->session));
    });
  } catch (const std::exception& error) {
    reply.reject(std::string("player: ") + error.what());
  } catch (...) {
    reply.reject("player: unexpected failure");
  }
}

void PlayerPlugin::start(Window& window, const std::string& label, const CallArgs& in, shell::PageId page,
                         Responder reply) {
  const Json* given = in.find("mpvConfig");
  auto config = parse_start_config(given != nullptr ? *given : Json::object());
  if (!config) return reject(reply, in.unusable("mpvConfig", config.error()));
  if (auto allowed = check_start_options(config.value().options); !allowed) return reply.reject(allowed.error());

  // A start while a player runs replaces it; the old one stops first.
  if (window.current) close_instance(window);
  auto instance = std::make_shared<Instance>();
  instance->label = label;
  instance->page = page;
  instance->events = host_.events;
  window.current = instance;
  OptionList options = with_forced(std::move(config.value().options), options_.forced);
  instance->config_key = config_key(options, config.value().observed);

  if (window.has_spare && window.spare_key == instance->config_key)
    return resume_spare(window, instance, std::move(config.value().observed), std::move(reply));
  drop_spare(window);

  // libmpv gives up force-window when it cannot open its video output at
  // start, which it cannot before the render context exists; it is applied
  // again once the video area is in place, so the output opens before the
  // first clip (and the page's choice holds).
  std::string force_window;
  for (const auto& [name, value] : options)
    if (name == "force-window") force_window = value;

  window.lane.post([this, token = std::weak_ptr<bool>(alive_), work = host_.work, instance, force_window,
                    options = std::move(options), observed = std::move(config.value().observed),
                    shared = share(std::move(reply))] {
    auto opened = MpvSession::open(options, observed);
    if (opened) {
      instance->session = std::move(opened.value());
      instance->session->set_wakeup([weak = std::weak_ptr<Instance>(instance)] {
        if (auto alive = weak.lock()) schedule_drain(alive);
      });
    }
    const std::string error = opened ? std::string() : opened.error();
    // The answer waits until the video area is in place, so the page's first
    // clip already finds a render target.
    work->run_on_main([this, token, instance, force_window, error, shared] {
      if (token.expired()) return shared->reject("the player plug-in has shut down");
      auto found = windows_.find(instance->label);
      if (!error.empty()) {
        if (found != windows_.end() && found->second->current == instance) found->second->current.reset();
        return shared->reject(error);
      }
      instance->started = true;
      if (!instance->closed) attach_video(*instance);
      if (!instance->surface || !instance->surface->rendering() || force_window.empty() || found == windows_.end())
        return shared->resolve_json("null");
      found->second->lane.post([instance, force_window, shared] {
        if (instance->session) (void)instance->session->set_property("force-window", force_window);
        shared->resolve_json("null");
      });
    });
  });
}

// "loadfile" answers once the file has loaded, or with libmpv's reason when
// it could not be loaded (missing, unreadable, not a media file).
void PlayerPlugin::load(Window& window, const std::string& label, const std::string& path, Responder reply) {
  if (!window.current) return reply.reject(no_player(label));
  window.lane.post([instance = window.current, work = host_.work, path, shared = share(std::move(reply))] {
    if (!instance->session) return shared->reject(no_player(instance->label));
    // A FIFO would hold the load until something writes to it, a device would
    // be read as if it were a clip, a folder would play as a playlist. A
    // missing file is left to libmpv, which answers its own error.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return shared->reject("not a regular file");
    auto entry = instance->session->load(path);
    if (!entry) return shared->reject(entry.error());
    work->run_on_main([instance, entry = entry.value(), shared] {
      if (instance->closed) return shared->resolve_json("null");
      instance->loads.wait(entry, shared);
    });
  });
}

void PlayerPlugin::attach_video(Instance& instance) {
  if (!options_.video || host_.windows == nullptr || !instance.session) return;
  GtkWidget* slot = host_.windows->video_slot(instance.label);
  if (slot == nullptr) return;
  auto surface = std::make_unique<VideoSurface>(instance.session->handle());
  if (!put_in_slot(slot, surface->widget())) return;
  instance.surface = std::move(surface);
}

void PlayerPlugin::resume_spare(Window& window, const InstancePtr& instance, std::vector<ObservedProperty> observed,
                                Responder reply) {
  window.has_spare = false;
  instance->surface = std::move(window.spare_surface);
  window.lane.post([this, token = std::weak_ptr<bool>(alive_), work = host_.work, instance, spare = window.spare,
                    observed = std::move(observed), shared = share(std::move(reply))] {
    std::string error;
    if (!spare->session) {
      error = "the player could not be started again";
    } else if (auto resumed = spare->session->resume(observed); !resumed) {
      error = resumed.error();
    }
    // The instance owns the session either way: on failure it ends with it.
    instance->session = std::move(spare->session);
    if (error.empty()) {
      instance->session->set_wakeup([weak = std::weak_ptr<Instance>(instance)] {
        if (auto alive = weak.lock()) schedule_drain(alive);
      });
    }
    work->run_on_main([this, token, instance, error, shared] {
      if (token.expired()) return shared->reject("the player plug-in has shut down");
      if (!error.empty()) {
        // Its renderer goes with the area, before the instance ends on the lane.
        if (instance->surface) take_from_slot(instance->surface->widget());
        instance->surface.reset();
        auto found = windows_.find(instance->label);
        if (found != windows_.end()) {
          instance->closed = true;
          found->second->lane.post([instance] { instance->session.reset(); });
          if (found->second->current == instance) found->second->current.reset();
        }
        return shared->reject(error);
      }
      instance->started = true;
      if (instance->surface && !instance->closed) gtk_widget_set_visible(instance->surface->widget(), TRUE);
      shared->resolve_json("null");
    });
  });
}

void PlayerPlugin::drop_spare(Window& window) {
  if (!window.has_spare) return;
  window.has_spare = false;
  // The renderer is freed with the area, before libmpv ends on the lane.
  if (window.spare_surface) take_from_slot(window.spare_surface->widget());
  window.spare_surface.reset();
  window.lane.post([spare = window.spare] { spare->session.reset(); });
}

void PlayerPlugin::close_instance(Window& window) {
  InstancePtr instance = std::move(window.current);
  instance->closed = true;
  instance->loads.release_all();
  if (instance->started) {
    // Kept at rest for the next start: the area hides, libmpv unloads.
    drop_spare(window);
    window.has_spare = true;
    window.spare_key = instance->config_key;
    if (instance->surface) gtk_widget_set_visible(instance->surface->widget(), FALSE);
    window.spare_surface = std::move(instance->surface);
    window.lane.post([instance, spare = window.spare] {
      if (!instance->session) return;
      instance->session->set_wakeup(nullptr);
      instance->session->park();
      spare->session = std::move(instance->session);
      trim_heap_soon();
    });
    return;
  }
  // The render context goes with the area's unrealize, while the player
  // still exists; the player itself ends on the lane.
  if (instance->surface) take_from_slot(instance->surface->widget());
  instance->surface.reset();
  window.lane.post([instance] {
    if (instance->session) instance->session->set_wakeup(nullptr);
    instance->session.reset();
  });
}

void PlayerPlugin::stop(Window& window, Responder reply) {
  if (window.current) close_instance(window);
  // Answered behind everything queued for the window, including a stop in
  // progress, so a stop-then-start runs in order.
  window.lane.post([shared = share(std::move(reply))] { shared->resolve_json("null"); });
}

void PlayerPlugin::page_gone(shell::PageId page) {
  for (auto& [label, window] : windows_) {
    if (window->current && window->current->page == page) {
      close_instance(*window);
      drop_spare(*window);
    }
  }
}

}  // namespace vm::player
