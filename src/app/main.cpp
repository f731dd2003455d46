// Process entry: assembles the application in a fixed order, builds the
// application context on a thread with an 8 MiB stack, then runs the window's
// event loop until it closes.
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "app/register_plugins.h"
#include "app/web_process_environment.h"
#include "commands/dispatcher.h"
#include "probe/ffprobe_throttle.h"
#include "shell/app_context.h"
#include "shell/application.h"
#include "shell/clipboard/gdk_clipboard_writer.h"
#include "shell/startup_trace.h"

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;
constexpr std::chrono::milliseconds kExitGrace{250};
constexpr int kFailureStatus = 101;

void report(const char* what, const char* detail) {
  std::fprintf(stderr, "velmarinth: %s%s%s\n", what, detail != nullptr ? ": " : "", detail != nullptr ? detail : "");
}

[[noreturn]] void fatal(const char* what, const char* detail) {
  report(what, detail);
  std::exit(kFailureStatus);
}

struct ContextJob {
  vm::shell::assets::AssetTable assets;
  std::optional<vm::shell::AppContext> context;
  std::string error;
};

void* build_context_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    auto built = vm::shell::build_context(job->assets);
    if (built) {
      job->context = std::move(built).value();
    } else {
      job->error = built.error();
      std::fprintf(stderr, "velmarinth: context thread: %s\n", job->error.c_str());
    }
  } catch (const std::exception& error) {
    job->error = error.what();
    std::fprintf(stderr, "velmarinth: context thread: %s\n", error.what());
  } catch (...) {
    job->error = "unknown error";
  }
  return nullptr;
}

// Builds the context on its own thread and waits for it.
vm::shell::AppContext build_context_on_thread(const vm::shell::assets::AssetTable& assets) {
  ContextJob job{assets, std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStack);
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, build_context_thread, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) fatal("unable to create thread with 8MiB stack", std::strerror(created));
  pthread_setname_np(thread, "build_context");
  pthread_join(thread, nullptr);
  if (!job.context) fatal("building the application context failed", job.error.c_str());
  return std::move(*job.context);
}

int run() {
  using namespace vm;
  shell::trace_startup("process start");
  // Before any thread starts (setenv is not thread-safe) and before the web view exists.
  app::prepare_web_process_environment();
  // What lives for the whole process: the task runtime, then the audio-name
  // cache, then the probe cache.
  TaskRuntime runtime;
  probe::AudioNameCache audio_names;
  probe::MediaProbeCache media_probe;
  shell::HostServices host(runtime);

  shell::PluginRegistry plugins;
  if (auto registered = app::register_plugins(plugins, host); !registered) {
    fatal("registering the plug-ins failed", registered.error().c_str());
  }

  // The dispatcher is the one handler of the program's own commands.
  shell::GdkClipboardWriter clipboard;
  CommandServices services{runtime, audio_names, media_probe, clipboard, probe::ffprobe_permits()};
  auto commands = [&services](Call& call) { return invoke_handler(call, services); };

  const shell::AppContext context = build_context_on_thread(shell::assets::embedded_assets());

  shell::trace_startup("context built");
  auto status = shell::run_application(context, plugins, host, commands);
  // The window is gone: queued work is cancelled and the helper programs
  // still running are ended, so the running work ends at once. Work stuck in
  // a system call (a stalled network mount) gets a short grace; after that
  // the process ends without taking down what the work still uses (the
  // caches, the plug-ins, the host).
  if (!runtime.shutdown(kExitGrace)) {
    if (!status) report("running the application failed", status.error().c_str());
    std::fflush(nullptr);
    std::_Exit(status ? status.value() : kFailureStatus);
  }
  if (!status) fatal("running the application failed", status.error().c_str());
  return status.value();
}

}  // namespace

int main() { return run(); }
