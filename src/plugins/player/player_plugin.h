// The video player plug-in: one libmpv player per window, drawn into the
// window's video slot under the transparent page.
//
// Operations, called as "plugin:mpv|<operation>", each with "windowLabel":
//   start                  {mpvConfig: {initialOptions, observedProperties}}
//   stop                   {}
//   command                {name, args: [string]}; "loadfile" answers when
//                          the file has loaded or could not be loaded
//   set_property           {name, value}
//   get_property           {name, format: "flag" | "double" | "int64" | "string"}
//   set_video_margin_ratio {ratio: {left, right, top, bottom}}
// Property changes reach the page as the event "mpv-event-<windowLabel>" with
// {event: "property-change", name, data}.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/call_args.h"
#include "plugins/player/start_config.h"
#include "shell/plugin.h"

namespace vm::player {

class VideoSurface;

struct PlayerOptions {
  // Applied after the page's options. Tests use vo=null and ao=null.
  OptionList forced = forced_options();
  // Put a GL video area into the window's slot when a player starts.
  bool video = true;
};

inline constexpr std::string_view kPlayerPluginName = "mpv";

class PlayerPlugin final : public shell::Plugin {
 public:
  explicit PlayerPlugin(shell::PluginHost host, PlayerOptions options = {});
  ~PlayerPlugin() override;
  PlayerPlugin(const PlayerPlugin&) = delete;
  PlayerPlugin& operator=(const PlayerPlugin&) = delete;

  std::string_view name() const override { return kPlayerPluginName; }
  bool builds(std::string_view operation) const override {
    return shell::one_of(operation,
                         {"command", "get_property", "set_property", "set_video_margin_ratio", "start", "stop"});
  }
  void invoke(std::string_view operation, const nlohmann::json& args, const shell::CallContext& context,
              Responder reply) override;
  void page_gone(shell::PageId page) override;

  // The video area of a window's running player, or null (tests, benchmark).
  VideoSurface* surface(std::string_view window_label) const;

  struct Instance;
  struct Window;

 private:
  void start(Window& window, const std::string& label, const CallArgs& in, shell::PageId page, Responder reply);
  void stop(Window& window, Responder reply);
  void load(Window& window, const std::string& label, const std::string& path, Responder reply);
  void resume_spare(Window& window, const std::shared_ptr<Instance>& instance, std::vector<ObservedProperty> observed,
                    Responder reply);
  void drop_spare(Window& window);
  void close_instance(Window& window);
  void attach_video(Instance& instance);

  shell::PluginHost host_;
  PlayerOptions options_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vm::player
