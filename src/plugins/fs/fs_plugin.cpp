/*
 * Answers the file-access operations of a page. Each call's arguments are read and checked on the
 * calling side, paths against the call's scopes, and any bad argument rejects the call before work
 * starts. Work that touches the disk goes to run_blocking_call on host_.work together with the
 * reply, so the answer comes when that work ends. Open handles and watches live in
 * host_.resources, keyed by page and rid: open adds a handle only after the file opened, seek and
 * read find it again by rid, and watch adds the FolderWatch before starting it so its events can
 * carry the rid.
 */
#include "plugins/fs/fs_plugin.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>

#include "config/app_dirs.h"
#include "core/answer.h"
#include "core/call_args.h"
#include "core/gobject_ptr.h"
#include "core/path_ops.h"
#include "core/utf8.h"
#include "plugins/common/blocking_call.h"
#include "plugins/common/file_io.h"
#include "plugins/fs/file_handle.h"
#include "plugins/fs/file_ops.h"
#include "plugins/fs/folder_watch.h"
#include "shell/capabilities/scope_check.h"

namespace vm::plugins::fs {
namespace {

using nlohmann::json;

// A path argument that also passes the call's scopes.
ArgResult<std::string> scoped_path(const CallArgs& in, std::string_view key, const shell::CallContext& context) {
  auto path = in.path(key);
  if (!path) return path;
  // A missing or malformed path is returned as it came; only a scope refusal is turned into an
  // unusable-argument error that names the key, such as "oldPath".
  if (auto allowed = shell::check_path_scope(context, path.value()); !allowed) {
    return Err{in.unusable(key, allowed.error())};
  }
  return path;
}

// Turns a result without a value into a call answer: JSON null on success, the failure otherwise.
Result<json> done(const Result<void>& result) {
  if (!result) return fail(result.error());
  return json();
}

ArgResult<std::string> decode_base64(const CallArgs& in) {
  auto text = in.text("data");
  if (!text) return text;
  // The (pointer, length) string constructor keeps zero bytes inside the decoded data, and a null
  // buffer becomes an empty string rather than an error.
  gsize length = 0;
  GCharPtr bytes(reinterpret_cast<gchar*>(g_base64_decode(text.value().c_str(), &length)));
  return std::string(bytes ? bytes.get() : "", bytes ? length : 0);
}

// The program's cache (thumbnails, blurhash manifests) is made again when it
// is lost, so its writes don't wait for the disk.
Flush flush_for(const std::string& path) {
  // A path under app_cache_dir is written with Flush::NotNeeded; any other path, a document in the
  // home folder for instance, gets Flush::ToDisk.
  return path_is_inside(path, config::app_cache_dir()) ? Flush::NotNeeded : Flush::ToDisk;
}

std::string encode_base64(const std::string& bytes) {
  // The text is copied into the returned std::string before GCharPtr frees the glib buffer.
  GCharPtr text(g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
  return text.get();
}

}  // namespace

// Dispatches on the operation name; a name not handled below is rejected with the plug-in's
// not-available text.
void FsPlugin::invoke(std::string_view operation, const json& args, const shell::CallContext& context,
                      Responder reply) {
  const CallArgs in(args, plugin_command(name(), operation));
  // Shared by the operations whose only path argument is "path": the scope check happens here,
  // then work runs on the work queue with its own copy of the path, so nothing captured by
  // reference is used after invoke returns.
  const auto one_path = [&](auto work) {
    auto path = scoped_path(in, "path", context);
    if (!path) return reject(reply, path.error());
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
  // Both write operations share this branch: write_file's data arrives as base64 and is decoded
  // first, write_text_file's is taken as text. Every argument is checked before any work is
  // queued, so a malformed flag leaves the file untouched; noFollow set makes the write refuse
  // links.
  if (operation == "write_text_file" || operation == "write_file") {
    auto path = scoped_path(in, "path", context);
    if (!path) return reject(reply, path.error());
    auto data = operation == "write_file" ? decode_base64(in) : in.text("data");
    if (!data) return reject(reply, data.error());
    auto append = in.flag("append", false);
    if (!append) return reject(reply, append.error());
    auto no_follow = in.flag("noFollow", false);
    if (!no_follow) return reject(reply, no_follow.error());
    const Links links = no_follow.value() ? Links::Refuse : Links::Follow;
    return run_blocking_call(host_.work, std::move(reply),
                             [path = path.value(), data = std::move(data.value()), append = append.value(), links] {
                               // Appending writes onto the existing file; otherwise
                               // write_file_atomic is used with the flush that flush_for chooses
                               // for the path.
                               return done(append ? append_to_file(path, data, links)
                                                  : write_file_atomic(path, data, flush_for(path), links));
                             });
  }
  if (operation == "stat") {
    return one_path([](const std::string& path) { return path_info(path); });
  }
  if (operation == "rename") {
    // Both ends must pass the scopes, so a file can be moved neither out of nor into a place the
    // page may not reach.
    auto from = scoped_path(in, "oldPath", context);
    if (!from) return reject(reply, from.error());
    auto to = scoped_path(in, "newPath", context);
    if (!to) return reject(reply, to.error());
    auto no_replace = in.flag("noReplace", false);
    if (!no_replace) return reject(reply, no_replace.error());
    return run_blocking_call(host_.work, std::move(reply),
                             [from = from.value(), to = to.value(), no_replace = no_replace.value()] {
                               return done(no_replace ? rename_no_replace(from, to) : rename_replacing(from, to));
                             });
  }
  if (operation == "mkdir") {
    // The flag is read before one_path, so a malformed flag is refused before the path is even
    // looked at.
    auto recursive = in.flag("recursive", false);
    if (!recursive) return reject(reply, recursive.error());
    return one_path(
        [recursive = recursive.value()](const std::string& path) { return done(make_folder(path, recursive)); });
  }
  if (operation == "remove") {
    auto recursive = in.flag("recursive", false);
    if (!recursive) return reject(reply, recursive.error());
    // Only a non-recursive removal reaches remove_path; recursive true is refused outright, before
    // the path is checked.
    if (recursive.value()) return reply.reject("recursive removal is not supported");
    return one_path([](const std::string& path) { return done(remove_path(path)); });
  }
  if (operation == "read_dir") {
    return one_path([](const std::string& path) { return list_folder(path); });
  }
  if (operation == "open") return open(in, context, std::move(reply));
  if (operation == "seek") return seek(in, context, std::move(reply));
  if (operation == "read") return read(in, context, std::move(reply));
  if (operation == "watch") return watch(in, context, std::move(reply));
  // Closing the resource is what stops the watch and drops its gathered changes; when close
  // reports nothing under that rid for this page, the call is rejected as an unknown watch.
  if (operation == "unwatch") {
    auto rid = in.rid();
    if (!rid) return reject(reply, rid.error());
    if (!host_.resources->close(context.page, rid.value())) return reply.reject("unknown watch");
    return reply.resolve_json("null");
  }
  reply.reject(shell::not_available_text(name(), operation));
}

void FsPlugin::open(const CallArgs& in, const shell::CallContext& context, Responder reply) {
  auto path = scoped_path(in, "path", context);
  if (!path) return reject(reply, path.error());
  // Files open for reading only: any of these flags set, or given in a form that cannot be read as
  // a flag, rejects the call with the same text.
  for (const char* key : {"write", "append", "truncate", "create", "createNew"}) {
    auto flag = in.flag(key, false);
    if (!flag || flag.value()) return reply.reject("files are opened for reading only");
  }
  // The descriptor is shared between the work, which fills it, and the follow-up, which moves it
  // into a FileHandle. Only a successful open reaches resources->add, so a failed open leaves no
  // resource behind.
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

void FsPlugin::seek(const CallArgs& in, const shell::CallContext& context, Responder reply) {
  auto rid = in.rid();
  if (!rid) return reject(reply, rid.error());
  // dynamic_pointer_cast gives null both for an unknown rid and for an rid of another kind of
  // resource, a watch for instance, so both are answered as an unknown file handle.
  auto handle = std::dynamic_pointer_cast<FileHandle>(host_.resources->get(context.page, rid.value()));
  if (!handle) return reply.reject("unknown file handle");
  const auto offset = in.integer("offset");
  if (!offset) return reject(reply, offset.error());
  const auto whence = in.integer("whence");
  if (!whence) return reject(reply, whence.error());
  // Any whence outside 0 to 2 is rejected before the handle is touched; the answer is the position
  // that seek reports.
  if (whence.value() < 0 || whence.value() > 2) return reject(reply, in.unusable("whence", "not 0, 1 or 2"));
  run_blocking_call(host_.work, std::move(reply),
                    [handle, offset = offset.value(), whence = static_cast<int>(whence.value())]() -> Result<json> {
                      auto position = handle->seek(offset, whence);
                      if (!position) return fail(position.error());
                      return json(position.value());
                    });
}

void FsPlugin::read(const CallArgs& in, const shell::CallContext& context, Responder reply) {
  auto rid = in.rid();
  if (!rid) return reject(reply, rid.error());
  auto handle = std::dynamic_pointer_cast<FileHandle>(host_.resources->get(context.page, rid.value()));
  if (!handle) return reply.reject("unknown file handle");
  const auto length = in.integer("len");
  if (!length) return reject(reply, length.error());
  // Negative lengths are refused before the cast, where -1 would otherwise turn into the largest
  // size_t.
  if (length.value() < 0) return reject(reply, in.unusable("len", "a length cannot be negative"));
  run_blocking_call(host_.work, std::move(reply),
                    [handle, length = static_cast<std::size_t>(length.value())]() -> Result<json> {
                      auto bytes = handle->read(length);
                      if (!bytes) return fail(bytes.error());
                      // The bytes go back as base64 text, e.g. the three bytes "abc" answer
                      // {"data": "YWJj"}.
                      return json{{"data", encode_base64(bytes.value())}};
                    });
}

void FsPlugin::watch(const CallArgs& in, const shell::CallContext& context, Responder reply) {
  auto paths = in.paths("paths");
  if (!paths) return reject(reply, paths.error());
  if (paths.value().empty()) return reject(reply, in.unusable("paths", "no path to watch"));
  // Every path must pass the scopes before anything is made; the first refused one rejects the
  // whole call.
  for (const std::string& path : paths.value()) {
    if (auto allowed = shell::check_path_scope(context, path); !allowed) {
      return reject(reply, in.unusable("paths", allowed.error()));
    }
  }
  auto recursive = in.flag("recursive", false);
  if (!recursive) return reject(reply, recursive.error());
  if (recursive.value()) return reply.reject("recursive watching is not supported");
  const auto delay = in.number("delayMs");
  if (!delay) return reject(reply, delay.error());
  // 3.6e6 ms is one hour. The cast drops any fraction, so a delayMs of 250.9 waits 250 ms.
  if (delay.value() < 0 || delay.value() > 3.6e6) {
    return reject(reply, in.unusable("delayMs", "not a delay from 0 to 3,600,000 milliseconds"));
  }
  auto watch = std::make_shared<FolderWatch>(host_.events, context.window_label,
                                             std::chrono::milliseconds(static_cast<long>(delay.value())));
  // The watch is added first so that start gets the rid its events carry; when start fails the
  // resource is closed again before rejecting, so no half-started watch stays in the table.
  const std::uint32_t rid = host_.resources->add(context.page, watch);
  if (auto started = watch->start(rid, paths.value()); !started) {
    host_.resources->close(context.page, rid);
    return reply.reject(started.error());
  }
  resolve(reply, rid);
}

}  // namespace vm::plugins::fs
