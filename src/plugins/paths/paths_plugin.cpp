#include "plugins/paths/paths_plugin.h"

#include <glib.h>

#include "config/app_dirs.h"
#include "plugins/common/reply.h"

namespace vm::plugins::paths {

std::string join_paths(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (part[0] == '/' || out.empty()) {
      out = part;
      continue;
    }
    if (out.back() != '/') out += '/';
    out += part;
  }
  return out;
}

Result<std::string> base_folder(std::string_view directory) {
  if (directory == "appData" || directory == "appLocalData" || directory == "appConfig") return config::app_data_dir();
  if (directory == "appCache") return config::app_cache_dir();
  if (directory == "home") return std::string(g_get_home_dir());
  return fail("unknown base folder: " + std::string(directory));
}

void PathsPlugin::invoke(std::string_view operation, const nlohmann::json& args, const shell::CallContext&,
                         Responder reply) {
  if (operation == "resolve_directory") {
    auto directory = string_arg(args, "directory");
    if (!directory) return reply.reject(directory.error());
    auto folder = base_folder(directory.value());
    if (!folder) return reply.reject(folder.error());
    auto path = args.find("path");
    if (path != args.end() && path->is_string()) return resolve(reply, join_paths({folder.value(), *path}));
    return resolve(reply, folder.value());
  }
  if (operation == "join") {
    const auto list = args.find("paths");
    if (list == args.end() || !list->is_array()) return reply.reject("invalid args: `paths` must be a list of texts");
    std::vector<std::string> parts;
    for (const auto& part : *list) {
      if (!part.is_string()) return reply.reject("invalid args: `paths` must be a list of texts");
      parts.push_back(part.get<std::string>());
    }
    return resolve(reply, join_paths(parts));
  }
  reply.reject(shell::not_available_text(name(), operation));
}

}  // namespace vm::plugins::paths
