// The plug-ins of the application in their registration order.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "shell/plugin.h"

namespace vm::shell {

class PluginRegistry {
 public:
  // Refuses a second plug-in of the same name.
  Result<void> add(std::unique_ptr<Plugin> plugin);
  Plugin* find(std::string_view name) const;
  const std::vector<std::unique_ptr<Plugin>>& all() const { return plugins_; }
  void page_gone(PageId page) const;

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

}  // namespace vm::shell
