/*
 * Routes a call by name to one of eight commands. match maps the name to a Command; stat_dir,
 * probe_media, audio_track_names and probe_media_ffprobe go to spawn_task, which passes them to
 * the task runtime to answer later, and the other four run in run_in_place and answer before
 * invoke_handler returns. An exception raised while taking the call is answered as "command
 * failed", with the exception's text when it has one.
 */
#include "commands/dispatcher.h"

#include <cstring>
#include <exception>
#include <string_view>

#include "commands/copy_file_to_clipboard.h"
#include "commands/move_file_to_folder.h"
#include "commands/rename_file.h"
#include "commands/stat_dir.h"
#include "commands/task_command.h"
#include "commands/undo_move_file.h"
#include "core/answer.h"
#include "core/call_args.h"
#include "probe/probe_commands.h"

namespace vm {

namespace {

enum class Command {
  Unknown,
  StatDir,
  RenameFile,
  ProbeMedia,
  UndoMoveFile,
  AudioTrackNames,
  MoveFileToFolder,
  ProbeMediaFfprobe,
  CopyFileToClipboard,
};

bool is(std::string_view name, std::string_view command) {
  // Compares command.size() bytes of name without checking its length; this works only because
  // match has already switched on name.size(), so both lengths are equal.
  return std::memcmp(name.data(), command.data(), command.size()) == 0;
}

// One length test, then at most two byte comparisons; case and every other
// byte count.
Command match(std::string_view name) {
  switch (name.size()) {
    // Names of equal length share a case: "rename_file" and "probe_media" are both 11 bytes, and a
    // name of any other length is Unknown without a comparison.
    case 8:
      if (is(name, "stat_dir")) return Command::StatDir;
      break;
    case 11:
      if (is(name, "rename_file")) return Command::RenameFile;
      if (is(name, "probe_media")) return Command::ProbeMedia;
      break;
    case 14:
      if (is(name, "undo_move_file")) return Command::UndoMoveFile;
      break;
    case 17:
      if (is(name, "audio_track_names")) return Command::AudioTrackNames;
      break;
    case 19:
      if (is(name, "move_file_to_folder")) return Command::MoveFileToFolder;
      if (is(name, "probe_media_ffprobe")) return Command::ProbeMediaFfprobe;
      break;
    case 22:
      if (is(name, "copy_file_to_clipboard")) return Command::CopyFileToClipboard;
      break;
    default:
      break;
  }
  return Command::Unknown;
}

// The in-place commands: arguments in order; the first failing reading
// answers the call and nothing else happens.
void run_in_place(Command command, Call& call, CommandServices& services) {
  const CallArgs args(call.args, call.name);
  Responder& reply = call.responder;
  // filePath is read first for every in-place command, so a call missing both filePath and newName
  // is rejected for filePath.
  const auto file_path = args.name("filePath");
  if (!file_path) return reject(reply, file_path.error());
  switch (command) {
    case Command::RenameFile: {
      const auto new_name = args.name("newName");
      if (!new_name) return reject(reply, new_name.error());
      return answer_path(reply, rename_file(file_path.value(), new_name.value()));
    }
    case Command::MoveFileToFolder: {
      const auto folder_name = args.name("folderName");
      if (!folder_name) return reject(reply, folder_name.error());
      return answer_path(reply, move_file_to_folder(file_path.value(), folder_name.value()));
    }
    case Command::UndoMoveFile:
      return answer_path(reply, undo_move_file(file_path.value()));
    // Only CopyFileToClipboard reaches here; invoke_handler sends no other command to
    // run_in_place.
    default:
      return answer(reply, copy_file_to_clipboard(file_path.value(), services.clipboard));
  }
}

Result<std::string> stat_dir_body(const std::string& path) {
  Result<std::vector<FileEntry>> entries = list_dir_files(path);
  // A listing error is passed on as is; only a successful listing is serialized.
  if (!entries) return fail(std::move(entries).error());
  return serialize_file_entries(entries.value());
}

void spawn_task(Command command, Call& call, CommandServices& services) {
  switch (command) {
    case Command::StatDir:
      run_blocking_command(services.runtime, call, "path", stat_dir_body);
      break;
    case Command::ProbeMedia:
      run_blocking_command(services.runtime, call, "path",
                           [](const std::string& path) { return probe::probe_media(path); });
      break;
    case Command::ProbeMediaFfprobe:
      // A miss waits for a permit of the throttle without holding a pool thread.
      run_throttled_command(services.runtime, services.ffprobe_permits, call, "path",
                            [cache = &services.media_probe](const std::string& path) {
                              probe::MediaProbeLookup lookup = probe::look_up_media_probe(*cache, path);
                              // A cache hit carries its answer and no follow-up work.
                              if (lookup.answer) return TaskStart{std::move(*lookup.answer), {}};
                              // A miss returns the work to run later; it copies the path and the
                              // lookup's stamp, so it does not depend on the lambda's argument
                              // living on.
                              return TaskStart{std::nullopt, [cache, path, stamp = lookup.stamp] {
                                                 return probe::probe_and_cache(*cache, path, stamp);
                                               }};
                            });
      break;
    default:
      // Only AudioTrackNames reaches here, and unlike the other task commands it reads its path
      // from "filePath".
      run_blocking_command(
          services.runtime, call, "filePath",
          [cache = &services.audio_names](const std::string& path) { return probe::audio_track_names(*cache, path); });
      break;
  }
}

}  // namespace

bool invoke_handler(Call& call, CommandServices& services) {
  Command command = Command::Unknown;
  try {
    command = match(call.name);
    if (command == Command::Unknown) return false;
    switch (command) {
      case Command::StatDir:
      case Command::ProbeMedia:
      case Command::AudioTrackNames:
      case Command::ProbeMediaFfprobe:
        spawn_task(command, call, services);
        return true;
      default:
        run_in_place(command, call, services);
        return true;
    }
  } catch (const std::exception& e) {
    call.responder.reject(std::string("command failed: ") + e.what());
  } catch (...) {
    call.responder.reject("command failed");
  }
  // After an exception the call was rejected above, so a matched command still returns true and
  // the bridge does not answer it a second time.
  return command != Command::Unknown;
}

}  // namespace vm
