// invoke_handler: the one entry of the program's own commands.
#pragma once

#include "commands/call.h"
#include "commands/clipboard_writer.h"
#include "core/permit_queue.h"
#include "core/task_runtime.h"
#include "probe/probe_caches.h"

namespace vm {

// What the commands use that lives for the whole process. The two caches are
// created empty at start-up, the audio-name cache first. The throttle of the
// ffprobe video probes (probe::ffprobe_permits() in the program) must
// outlive the runtime's work.
struct CommandServices {
  TaskRuntime& runtime;
  probe::AudioNameCache& audio_names;
  probe::MediaProbeCache& media_probe;
  ClipboardWriter& clipboard;
  PermitQueue& ffprobe_permits;
};

// Takes the call when its name is one of the eight commands and returns true:
// the call is then answered exactly once, at once (in-place commands, on the
// calling thread) or later from the blocking pool (task commands). For any
// other name it returns false and leaves the call untouched and unanswered;
// the bridge then rejects it as not found.
bool invoke_handler(Call& call, CommandServices& services);

}  // namespace vm
