/*
 * Dispatches bridge messages: handle checks nesting depth, parses the JSON, takes cmd and args,
 * then sends "plugin:" names to handle_plugin and other names to the command handler, the latter
 * only for a local page in the window "main". handle_plugin splits the name, asks check_call for
 * admission, finds the plug-in and passes it the admitted scopes in a CallContext. Each path ends
 * in one reply call.
 */
#include "shell/bridge/bridge.h"

#include <exception>
#include <utility>

#include "commands/call.h"
#include "core/json_text.h"

namespace vm::shell {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

}  // namespace

Bridge::Bridge(const CapabilitySet& capabilities, const PluginRegistry& plugins, CommandHandler commands)
    : capabilities_(capabilities), plugins_(plugins), commands_(std::move(commands)) {}

void Bridge::handle(std::string_view message, const Caller& caller, Responder reply) const {
  try {
    // Depth is checked on the raw text, so a deeply nested message is refused before the parser
    // sees it.
    if (json_nested_deeper_than(message, kMaxJsonNesting)) {
      reply.reject("invalid bridge message: nested too deeply");
      return;
    }
    // The false argument makes a parse error a discarded value instead of an exception.
    nlohmann::json parsed = nlohmann::json::parse(message, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
      reply.reject("invalid bridge message: not a JSON object");
      return;
    }
    const auto cmd = parsed.find("cmd");
    if (cmd == parsed.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
      reply.reject("invalid bridge message: no command name");
      return;
    }
    std::string name = cmd->get<std::string>();
    nlohmann::json args = nlohmann::json::object();
    // A missing or null "args" becomes {}; any other value, even a non-object, is passed on as it
    // is.
    if (const auto found = parsed.find("args"); found != parsed.end() && !found->is_null()) args = std::move(*found);

    if (name.starts_with(kPluginPrefix)) {
      handle_plugin(name, args, caller, std::move(reply));
      return;
    }
    // Plug-in calls are judged by the capability set instead, so this check covers only the
    // program's own commands.
    if (caller.origin != OriginKind::Local || caller.window_label != "main") {
      reply.reject("command " + name + " not allowed from this page");
      return;
    }
    Call call{name, std::move(args), std::move(reply)};
    // An empty handler counts as not taking the call.
    const bool taken = commands_ && commands_(call);
    if (!taken) call.responder.reject("command " + name + " not found");
  } catch (const std::exception& error) {
    reply.reject(std::string("bridge failure: ") + error.what());
  } catch (...) {
    reply.reject("bridge failure");
  }
}

void Bridge::handle_plugin(std::string_view command, const nlohmann::json& args, const Caller& caller,
                           Responder reply) const {
  const std::string_view rest = command.substr(kPluginPrefix.size());
  const std::size_t bar = rest.find('|');
  // Both halves must be non-empty, so "plugin:fs|" and "plugin:|read" fail; only the first '|'
  // splits, so "plugin:a|b|c" has operation "b|c".
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) {
    reply.reject("invalid plug-in command " + std::string(command) + ": expected plugin:<name>|<operation>");
    return;
  }
  const std::string_view plugin_name = rest.substr(0, bar);
  const std::string_view operation = rest.substr(bar + 1);
  auto admission = check_call(capabilities_, plugin_name, operation, caller.window_label, caller.origin);
  if (!admission) {
    reply.reject(admission.error());
    return;
  }
  Plugin* plugin = plugins_.find(plugin_name);
  // A plug-in that is not registered and one registered without this operation get the same
  // answer.
  if (plugin == nullptr || !plugin->builds(operation)) {
    reply.reject(not_available_text(plugin_name, operation));
    return;
  }
  CallContext context;
  context.window_label = caller.window_label;
  context.webview_label = caller.webview_label;
  context.page = caller.page;
  // The admitted scopes come from check_call, not from the message, so a page cannot widen them.
  context.command_scopes = std::move(admission.value().command_scopes);
  context.global_scope = admission.value().global_scope;
  plugin->invoke(operation, args, context, std::move(reply));
}

}  // namespace vm::shell
