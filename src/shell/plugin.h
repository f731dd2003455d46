// The seam between the bridge and the plug-ins. Nothing here pulls in GTK or
// WebKit: a plug-in's logic can be tested by calling invoke() directly.
//
// A page calls a plug-in operation as "plugin:<plugin>|<operation>" with a JSON
// arguments object. The bridge checks the call against the capability set
// first; only an admitted call reaches Plugin::invoke, on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/responder.h"
#include "core/work_queue.h"
#include "shell/capabilities/scope.h"

typedef struct _GtkWidget GtkWidget;  // NOLINT: same declaration as GTK's

namespace vm::shell {

// Identifies one page load of one web view; resources are owned per page.
using PageId = std::uint64_t;

// Who is calling, and the scopes the admitting grants hand to the plug-in.
struct CallContext {
  std::string window_label;   // "main"
  std::string webview_label;  // "main"
  PageId page = 0;
  std::vector<const Scope*> command_scopes;  // from the matching grants
  const Scope* global_scope = nullptr;       // the plug-in's global scope, if any
};

// Native -> page events. Safe to call from any thread; delivery happens on
// the main thread. The payload is passed to the page as data, never as script.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // window_label empty: every window.
  virtual void emit(std::string_view window_label, std::string_view event, nlohmann::json payload) = 0;
};

// Resources that a page opened (file handles, watches); closed by
// "plugin:resources|close" or when the page goes away.
class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  virtual ~ResourceTable() = default;
  virtual std::uint32_t add(PageId page, std::shared_ptr<Resource> resource) = 0;
  // Null when the id is unknown or belongs to another page.
  virtual std::shared_ptr<Resource> get(PageId page, std::uint32_t rid) = 0;
  virtual bool close(PageId page, std::uint32_t rid) = 0;
};

// The native windows, for plug-ins that draw (the player) or need the
// window (dialogs, drag-out). Main thread only.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // The GtkWindow of a label, or null.
  virtual GtkWidget* window(std::string_view window_label) = 0;
  // The slot under the transparent web view where a plug-in may put one
  // widget (the player's video area); null when the window does not exist.
  virtual GtkWidget* video_slot(std::string_view window_label) = 0;
};

// What a plug-in gets from the host when it is registered.
struct PluginHost {
  EventSink* events = nullptr;
  ResourceTable* resources = nullptr;
  WorkQueue* work = nullptr;
  WindowHost* windows = nullptr;
};

// True when `operation` is one of `names` (for Plugin::builds).
inline bool one_of(std::string_view operation, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (operation == name) return true;
  }
  return false;
}

// The answer to a call of an operation that no plug-in builds.
inline std::string not_available_text(std::string_view plugin, std::string_view operation) {
  return "the operation plugin:" + std::string(plugin) + "|" + std::string(operation) + " is not available";
}

class Plugin {
 public:
  virtual ~Plugin() = default;
  // The name in "plugin:<name>|<operation>", e.g. "fs".
  virtual std::string_view name() const = 0;
  // Whether the plug-in builds `operation`. The bridge answers an admitted
  // call of an operation that no plug-in builds with not_available_text.
  // A plug-in that offers the page nothing (only a page script, or only
  // its place in the order) builds no operation.
  virtual bool builds(std::string_view) const { return false; }
  // Called on the main thread for an admitted call of an operation that the
  // plug-in builds. Must answer `reply` exactly once, now or later from any
  // thread; must not throw.
  virtual void invoke(std::string_view operation, const nlohmann::json&, const CallContext&, Responder reply) {
    reply.reject(not_available_text(name(), operation));
  }
  // The page went away (reload, navigation, window closed).
  virtual void page_gone(PageId) {}
  // A script of the plug-in's own, run in its own scope at the start of every
  // document of the window, before the page's scripts; empty for none.
  virtual std::string init_script() const { return {}; }
};

}  // namespace vm::shell
