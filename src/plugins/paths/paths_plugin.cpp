/*
 * Answers the path plug-in's two operations from the page. "resolve_directory" maps a base-folder
 * name to a folder and, when a path is given, joins that path under it; "join" joins a list of
 * texts. Each text from the page goes through name_bytes before joining, and each result goes
 * through name_text before it is resolved.
 */
#include "plugins/paths/paths_plugin.h"

#include "config/app_dirs.h"
#include "core/answer.h"
#include "core/call_args.h"
#include "core/utf8.h"

namespace vm::plugins::paths {

// Worked example: {"a", "b/", "c"} gives "a/b/c"; {"a", "/x", "", "y"} gives "/x/y", because a
// part starting with "/" replaces everything built so far and the empty part is skipped.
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
  // All three app names resolve to the same data folder.
  if (directory == "appData" || directory == "appLocalData" || directory == "appConfig") return config::app_data_dir();
  if (directory == "appCache") return config::app_cache_dir();
  if (directory == "home") return config::home_dir();
  return fail("unknown base folder: " + std::string(directory));
}

void PathsPlugin::invoke(std::string_view operation, const nlohmann::json& args, const shell::CallContext&,
                         Responder reply) {
  const CallArgs in(args, plugin_command(name(), operation));
  if (operation == "resolve_directory") {
    auto directory = in.text("directory");
    if (!directory) return reject(reply, directory.error());
    auto folder = base_folder(directory.value());
    if (!folder) return reject(reply, in.unusable("directory", folder.error()));
    auto path = in.optional_text("path");
    if (!path) return reject(reply, path.error());
    // An absolute "path" discards the base folder here, since join_paths starts over on a leading
    // "/".
    if (path.value()) return resolve(reply, name_text(join_paths({folder.value(), name_bytes(*path.value())})));
    return resolve(reply, name_text(folder.value()));
  }
  if (operation == "join") {
    // An absent "paths" gets the missing-argument text before texts() is asked to read it.
    if (in.find("paths") == nullptr) return reject(reply, in.missing("paths"));
    auto parts = in.texts("paths");
    if (!parts) return reject(reply, parts.error());
    for (std::string& part : parts.value()) part = name_bytes(part);
    return resolve(reply, name_text(join_paths(parts.value())));
  }
  reply.reject(shell::not_available_text(name(), operation));
}

}  // namespace vm::plugins::paths
