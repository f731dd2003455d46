// The key-value store plug-in ("plugin:store|…"): open a named store file in
// the program's data folder, read and set keys, save, and save on its own a
// short while after a change when the page asked for automatic saving. One
// file is loaded once per process; every handle to it shares its content.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/call_args.h"
#include "plugins/store/store_file.h"
#include "shell/plugin.h"

namespace vm::plugins::store {

class StorePlugin : public shell::Plugin {
 public:
  explicit StorePlugin(shell::PluginHost host) : host_(host) {}
  // Pending automatic saves are written before the plug-in goes.
  ~StorePlugin() override;

  std::string_view name() const override { return "store"; }
  bool builds(std::string_view operation) const override {
    return shell::one_of(operation, {"get", "load", "save", "set"});
  }
  void invoke(std::string_view operation, const nlohmann::json& args, const shell::CallContext& context,
              Responder reply) override;

  // Where a store name lives: a name relative to the program's data folder,
  // or an absolute path inside it, with "." and ".." segments resolved. A
  // name that leads out of the folder (or is the folder itself) is refused.
  static Result<std::string> store_path(const std::string& name);

 private:
  struct Entry {
    std::shared_ptr<StoreFile> file;
    long autosave_ms = -1;  // -1: never
    unsigned timer = 0;
  };

  void load(const CallArgs& in, const shell::CallContext& context, Responder reply);
  std::shared_ptr<StoreFile> file_of(const CallArgs& in, const shell::CallContext& context, Responder& reply);
  void schedule_autosave(const std::string& path);
  void save_in_background(std::shared_ptr<StoreFile> file);

  shell::PluginHost host_;
  std::map<std::string, Entry> stores_;  // main thread only
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vm::plugins::store
