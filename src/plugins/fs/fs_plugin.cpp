#include "plugins/fs/fs_plugin.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>

#include "core/gobject_ptr.h"
#include "core/utf8.h"
#include "plugins/common/blocking_call.h"
#include "plugins/common/file_io.h"
#include "plugins/common/reply.h"
#include "shell/capabilities/scope_check.h"
#include "plugins/fs/file_handle.h"
#include "plugins/fs/file_ops.h"
#include "plugins/fs/folder_watch.h"

namespace vm::plugins::fs {
namespace {

using nlohmann::json;

// A path argument that also passes the call's scopes.
Result<std::string> scoped_path(const json& args, std::string_view key, const shell::CallContext& context) {
  auto path = path_arg(args, key);
  if (!path) return path;
  if (auto allowed = shell::check_path_scope(context, path.value()); !allowed) return fail(allowed.error());
  return path;
}

Result<json> done(const Result<void>& result) {
  if (!result) return fail(result.error());
  return json();
}

Result<std::string> decode_base64(const json& args) {
  auto text = string_arg(args, "data");
  if (!text) return text;
  gsize length = 0;
  GCharPtr bytes(reinterpret_cast<gchar*>(g_base64_decode(text.value().c_str(), &length)));
  return std::string(bytes ? bytes.get() : "", bytes ? length : 0);
}

std::string encode_base64(const std::string& bytes) {
  GCharPtr text(g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
  return text.get();
}

}  // namespace

void FsPlugin::invoke(std::string_view operation, const json& args, const shell::CallContext& context,
                      Responder reply) {
  const auto one_path = [&](auto work) {
    auto path = scoped_path(args, "path", context);
    if (!path) return reply.reject(path.error());
    run_blocking_call(host_.work, std::move(reply), [path = path.value(), work] { return work(path); });
  };

  if (operation == "exists") {
    return one_path([](const std::string& path) -> Result<json> {
      auto found = exists(path);
      if (!found) return fail(found.error());
      return json(found.value());
    });
  }
  if (operation == "read_text_file") {
    return one_path([](const std::string& path) -> Result<json> {
      auto bytes = read_whole_file(path);
      if (!bytes) return fail(bytes.error());
      return json(decode_text_file(bytes.value()));
    });
  }
  if (operation == "write_text_file" || operation == "write_file") {
    auto path = scoped_path(args, "path", context);
    if (!path) return reply.reject(path.error());
    auto data = operation == "write_file" ? decode_base64(args) : string_arg(args, "data");
    if (!data) return reply.reject(data.error());
    auto append = bool_arg(args, "append", false);
    if (!append) return reply.reject(append.error());
    return run_blocking_call(host_.work, std::move(reply),
                             [path = path.value(), data = std::move(data.value()), append = append.value()] {
                               return done(append ? append_to_file(path, data) : write_file_atomic(path, data));
                             });
  }
  if (operation == "stat") {
    return one_path([](const std::string& path) { return path_info(path); });
  }
  if (operation == "rename") {
    auto from = scoped_path(args, "oldPath", context);
    if (!from) return reply.reject(from.error());
    auto to = scoped_path(args, "newPath", context);
    if (!to) return reply.reject(to.error());
    auto no_replace = bool_arg(args, "noReplace", false);
    if (!no_replace) return reply.reject(no_replace.error());
    return run_blocking_call(host_.work, std::move(reply),
                             [from = from.value(), to = to.value(), no_replace = no_replace.value()] {
                               return done(no_replace ? rename_no_replace(from, to) : rename_replacing(from, to));
                             });
  }
  if (operation == "mkdir") {
    auto recursive = bool_arg(args, "recursive", false);
    if (!recursive) return reply.reject(recursive.error());
    return one_path(
        [recursive = recursive.value()](const std::string& path) { return done(make_folder(path, recursive)); });
  }
  if (operation == "remove") {
    auto recursive = bool_arg(args, "recursive", false);
    if (!recursive) return reply.reject(recursive.error());
    if (recursive.value()) return reply.reject("recursive removal is not supported");
    return one_path([](const std::string& path) { return done(remove_path(path)); });
  }
  if (operation == "read_dir") {
    return one_path([](const std::string& path) { return list_folder(path); });
  }
  if (operation == "open") return open(args, context, std::move(reply));
  if (operation == "seek") return seek(args, context, std::move(reply));
  if (operation == "read") return read(args, context, std::move(reply));
  if (operation == "watch") return watch(args, context, std::move(reply));
  if (operation == "unwatch") {
    auto rid = rid_arg(args);
    if (!rid) return reply.reject(rid.error());
    if (!host_.resources->close(context.page, rid.value())) return reply.reject("unknown watch");
    return reply.resolve_json("null");
  }
  reply.reject(shell::not_available_text(name(), operation));
}

void FsPlugin::open(const json& args, const shell::CallContext& context, Responder reply) {
  auto path = scoped_path(args, "path", context);
  if (!path) return reply.reject(path.error());
  for (const char* key : {"write", "append", "truncate", "create", "createNew"}) {
    auto flag = bool_arg(args, key, false);
    if (!flag || flag.value()) return reply.reject("files are opened for reading only");
  }
  auto fd = std::make_shared<UniqueFd>();
  run_blocking_call_then(
      host_.work, std::move(reply),
      [path = path.value(), fd]() -> Result<json> {
        auto opened = open_regular_for_reading(path);
        if (!opened) return fail(opened.error());
        *fd = std::move(opened.value());
        return json();
      },
      [resources = host_.resources, page = context.page, fd](Result<json> result, Responder& answer) {
        if (!result) return answer.reject(result.error());
        const std::uint32_t rid = resources->add(page, std::make_shared<FileHandle>(std::move(*fd)));
        resolve(answer, rid);
      });
}

void FsPlugin::seek(const json& args, const shell::CallContext& context, Responder reply) {
  auto rid = rid_arg(args);
  if (!rid) return reply.reject(rid.error());
  auto handle = std::dynamic_pointer_cast<FileHandle>(host_.resources->get(context.page, rid.value()));
  if (!handle) return reply.reject("unknown file handle");
  const auto offset = args.find("offset");
  const auto whence = args.find("whence");
  if (offset == args.end() || !offset->is_number_integer())
    return reply.reject("invalid args: `offset` must be an integer");
  if (whence == args.end() || !whence->is_number_integer())
    return reply.reject("invalid args: `whence` must be an integer");
  run_blocking_call(host_.work, std::move(reply),
                    [handle, offset = offset->get<std::int64_t>(), whence = whence->get<int>()]() -> Result<json> {
                      auto position = handle->seek(offset, whence);
                      if (!position) return fail(position.error());
                      return json(position.value());
                    });
}

void FsPlugin::read(const json& args, const shell::CallContext& context, Responder reply) {
  auto rid = rid_arg(args);
  if (!rid) return reply.reject(rid.error());
  auto handle = std::dynamic_pointer_cast<FileHandle>(host_.resources->get(context.page, rid.value()));
  if (!handle) return reply.reject("unknown file handle");
  const auto length = args.find("len");
  if (length == args.end() || !length->is_number_integer() || length->get<std::int64_t>() < 0)
    return reply.reject("invalid args: `len` must be a length");
  run_blocking_call(host_.work, std::move(reply),
                    [handle, length = static_cast<std::size_t>(length->get<std::int64_t>())]() -> Result<json> {
                      auto bytes = handle->read(length);
                      if (!bytes) return fail(bytes.error());
                      return json{{"data", encode_base64(bytes.value())}};
                    });
}

void FsPlugin::watch(const json& args, const shell::CallContext& context, Responder reply) {
  const auto paths_value = args.find("paths");
  if (paths_value == args.end() || !paths_value->is_array() || paths_value->empty()) {
    return reply.reject("invalid args: `paths` must be a list of paths");
  }
  std::vector<std::string> paths;
  for (const json& item : *paths_value) {
    auto path = scoped_path(json{{"path", item}}, "path", context);
    if (!path) return reply.reject(path.error());
    paths.push_back(std::move(path.value()));
  }
  auto recursive = bool_arg(args, "recursive", false);
  if (!recursive) return reply.reject(recursive.error());
  if (recursive.value()) return reply.reject("recursive watching is not supported");
  const auto delay = args.find("delayMs");
  if (delay == args.end() || !delay->is_number() || delay->get<double>() < 0 || delay->get<double>() > 3.6e6) {
    return reply.reject("invalid args: `delayMs` must be a delay in milliseconds");
  }
  auto watch = std::make_shared<FolderWatch>(host_.events, context.window_label,
                                             std::chrono::milliseconds(static_cast<long>(delay->get<double>())));
  const std::uint32_t rid = host_.resources->add(context.page, watch);
  if (auto started = watch->start(rid, paths); !started) {
    host_.resources->close(context.page, rid);
    return reply.reject(started.error());
  }
  resolve(reply, rid);
}

}  // namespace vm::plugins::fs
