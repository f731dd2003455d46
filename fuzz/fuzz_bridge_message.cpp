// libFuzzer target: a message from the page through the bridge's routing and
// the capability check. Every message gets exactly one answer, and it is JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "commands/call.h"
#include "shell/app_context.h"
#include "shell/bridge/bridge.h"

namespace {

// Answers every operation by echoing its arguments as JSON. The replace handler turns invalid
// UTF-8 into replacement characters instead of throwing, so the answer stays valid JSON.
class EchoPlugin final : public vm::shell::Plugin {
 public:
  explicit EchoPlugin(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  bool builds(std::string_view) const override { return true; }
  void invoke(std::string_view, const nlohmann::json& args, const vm::shell::CallContext&,
              vm::Responder reply) override {
    reply.resolve_json(args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }

 private:
  std::string_view name_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so the capabilities and registry are built on the first input and reused for every
  // later one; the registry lives until the process ends.
  static const vm::shell::CapabilitySet capabilities = vm::shell::program_capabilities("https://velmarinth.app/").value();
  static const vm::shell::PluginRegistry* plugins = [] {
    auto* registry = new vm::shell::PluginRegistry();
    for (const char* name : {"fs", "store", "window", "mpv"}) (void)registry->add(std::make_unique<EchoPlugin>(name));
    return registry;
  }();
  // Claims only stat_dir, answering an empty array; returning false for any other name leaves the
  // call to the bridge's other routes.
  const vm::shell::Bridge bridge(capabilities, *plugins, [](vm::Call& call) {
    if (call.name != "stat_dir") return false;
    call.responder.resolve_json("[]");
    return true;
  });
  int answers = 0;
  bool valid_json = true;
  bridge.handle(std::string_view(reinterpret_cast<const char*>(data), size),
                vm::shell::Caller{"main", "main", vm::shell::OriginKind::Local, 1},
                vm::Responder([&](bool, std::string json) {
                  ++answers;
                  valid_json = valid_json && nlohmann::json::accept(json);
                }));
  // An answer count other than one, or any answer that is not JSON, becomes a crash that libFuzzer
  // reports.
  if (answers != 1 || !valid_json) std::abort();
  return 0;
}
