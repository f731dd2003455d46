// The file-access plug-in ("plugin:fs|…"): existence, whole-file text and
// byte reads and writes, information, rename, folders, read-only handles and
// the folder watch. Every path passes the call's path scopes first; blocking
// work runs on the host's work queue.
#pragma once

#include <string_view>

#include "core/call_args.h"
#include "shell/plugin.h"

namespace vm::plugins::fs {

class FsPlugin : public shell::Plugin {
 public:
  explicit FsPlugin(shell::PluginHost host) : host_(host) {}

  std::string_view name() const override { return "fs"; }
  bool builds(std::string_view operation) const override {
    return shell::one_of(operation, {"exists", "mkdir", "open", "read", "read_dir", "read_text_file", "remove", "rename",
                                     "seek", "stat", "unwatch", "watch", "write_file", "write_text_file"});
  }
  void invoke(std::string_view operation, const nlohmann::json& args, const shell::CallContext& context,
              Responder reply) override;

 private:
  void open(const CallArgs& in, const shell::CallContext& context, Responder reply);
  void seek(const CallArgs& in, const shell::CallContext& context, Responder reply);
  void read(const CallArgs& in, const shell::CallContext& context, Responder reply);
  void watch(const CallArgs& in, const shell::CallContext& context, Responder reply);

  shell::PluginHost host_;
};

}  // namespace vm::plugins::fs
