/*
 * Defines the shell's built-in plug-ins behind small factory functions. Each one names itself,
 * lists in builds() the operations it takes, and answers invoke() through the Responder, either
 * resolving with JSON text or rejecting with a message. The window and webview plug-ins only reach
 * the main window of the WindowRegistry, and the resources plug-in closes entries of the
 * ResourceTable for the calling page. Both are held by reference, so they must outlive the
 * plug-ins made from them.
 */
#include "shell/builtin/builtin_plugins.h"

#include <string>

#include "config/app_config.h"
#include "core/call_args.h"
#include "core/json_text.h"
#include "shell/window/main_window.h"

namespace vm::shell {

namespace {

class WindowPlugin final : public Plugin {
 public:
  explicit WindowPlugin(WindowRegistry& windows) : windows_(windows) {}
  std::string_view name() const override { return "window"; }
  bool builds(std::string_view operation) const override {
    return one_of(operation,
                  {"close", "internal_toggle_maximize", "is_maximized", "minimize", "start_dragging", "toggle_maximize"});
  }

  void invoke(std::string_view operation, const nlohmann::json& args, const CallContext& context,
              Responder reply) override {
    // The optional "label" argument picks the window. When it is absent, the window the call came
    // from is used, so a call from "main" with no label acts on itself.
    auto given = CallArgs(args, plugin_command(name(), operation)).optional_text("label");
    if (!given) return reject(reply, given.error());
    const std::string label = given.value().value_or(context.window_label);
    // Only the label "main" resolves. Any other label, whether given or taken from the caller,
    // ends in "window not found".
    MainWindow* window = label == "main" ? windows_.main() : nullptr;
    if (window == nullptr) {
      reply.reject("window not found: " + label);
      return;
    }
    if (operation == "minimize") {
      window->minimize();
    } else if (operation == "toggle_maximize" || operation == "internal_toggle_maximize") {
      window->toggle_maximize();
    } else if (operation == "close") {
      window->close();
    } else if (operation == "is_maximized") {
      // Answers a JSON boolean and returns at once, so the null answer at the end is not sent as
      // well.
      reply.resolve_json(window->is_maximized() ? "true" : "false");
      return;
    } else if (operation == "start_dragging") {
      // Dragging needs a pointer press still in progress. Without one the call is rejected instead
      // of being answered with null.
      if (!window->start_dragging()) {
        reply.reject("start_dragging: no pointer press to move the window with");
        return;
      }
    } else {
      // Reached only for operation names outside the list that builds() accepts.
      reply.reject(not_available_text(name(), operation));
      return;
    }
    reply.resolve_json("null");
  }

 private:
  WindowRegistry& windows_;
};

class WebviewPlugin final : public Plugin {
 public:
  explicit WebviewPlugin(WindowRegistry& windows) : windows_(windows) {}
  std::string_view name() const override { return "webview"; }
  bool builds(std::string_view operation) const override { return operation == "set_webview_focus"; }

  // The operation and its arguments are ignored. Every call focuses the main window's web view or
  // is rejected when that window is absent.
  void invoke(std::string_view, const nlohmann::json&, const CallContext&, Responder reply) override {
    if (windows_.main() == nullptr) {
      reply.reject("web view not found: main");
      return;
    }
    windows_.main()->focus_web_view();
    reply.resolve_json("null");
  }

 private:
  WindowRegistry& windows_;
};

class AppPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "app"; }
  bool builds(std::string_view operation) const override { return one_of(operation, {"identifier", "name", "version"}); }

  void invoke(std::string_view operation, const nlohmann::json&, const CallContext&, Responder reply) override {
    // Any operation other than "version" or "name" answers the identifier. json_string makes the
    // constant a quoted JSON string.
    const char* text = operation == "version" ? config::kVersion
                       : operation == "name"  ? config::kProductName
                                              : config::kAppIdentifier;
    reply.resolve_json(json_string(text));
  }
};

class ResourcesPlugin final : public Plugin {
 public:
  explicit ResourcesPlugin(ResourceTable& resources) : resources_(resources) {}
  std::string_view name() const override { return "resources"; }
  bool builds(std::string_view operation) const override { return operation == "close"; }

  void invoke(std::string_view operation, const nlohmann::json& args, const CallContext& context,
              Responder reply) override {
    // A missing or malformed resource id rejects with the message of the argument reader.
    const auto rid = CallArgs(args, plugin_command(name(), operation)).rid();
    if (!rid) return reject(reply, rid.error());
    // The close is looked up with the calling page as well as the id. A false answer rejects and
    // names the id.
    if (!resources_.close(context.page, rid.value())) {
      return reply.reject("resource id " + std::to_string(rid.value()) + " is invalid");
    }
    reply.resolve_json("null");
  }

 private:
  ResourceTable& resources_;
};

class NoOperationsPlugin final : public Plugin {
 public:
  // Keeps only a view of the name, so the text must outlive the plug-in. The factories below pass
  // string literals.
  explicit NoOperationsPlugin(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }

 private:
  std::string_view name_;
};

}  // namespace

std::unique_ptr<Plugin> shell_plugin() { return std::make_unique<NoOperationsPlugin>("shell"); }
std::unique_ptr<Plugin> persisted_scope_plugin() { return std::make_unique<NoOperationsPlugin>("persisted-scope"); }

std::unique_ptr<Plugin> window_plugin(WindowRegistry& windows) { return std::make_unique<WindowPlugin>(windows); }
std::unique_ptr<Plugin> webview_plugin(WindowRegistry& windows) { return std::make_unique<WebviewPlugin>(windows); }
std::unique_ptr<Plugin> app_plugin() { return std::make_unique<AppPlugin>(); }
std::unique_ptr<Plugin> resources_plugin(ResourceTable& resources) {
  return std::make_unique<ResourcesPlugin>(resources);
}

}  // namespace vm::shell
