// stat_dir on a folder of many files against
// `find DIR -maxdepth 1 -type f -printf '%s %T@\n'` on the same folder, warm
// cache, median of several runs. Goal: a ratio (stat_dir / find) of at most 1.
//
// Usage: stat_dir_bench [--files N] [--runs N] [--dir EXISTING_FOLDER]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "commands/dispatcher.h"
#include "commands/stat_dir.h"
#include "probe/ffprobe_throttle.h"

// Passed to posix_spawnp so that find inherits this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Runs body once untimed, then times runs calls, sorts them and returns the middle one; with 21
// runs that is index 10. runs must be at least 1, or there is no middle element.
double median_ms(int runs, const std::function<void()>& body) {
  body();  // warm the cache and the code
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    body();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Sends find's output to /dev/null so terminal writes are not timed, and waits for it to exit; its
// status is not checked.
void run_find(const std::string& dir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // -printf with size and modification time makes find read each file's metadata as well as its
  // name.
  std::vector<std::string> args = {"find", dir, "-maxdepth", "1", "-type", "f", "-printf", "%s %T@\n"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "find", &actions, nullptr, argv.data(), environ) != 0) {
    std::perror("find");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
}

class NoClipboard : public vm::ClipboardWriter {
 public:
  // Accepts any file list and reports success without writing anything.
  vm::Result<void> set_files(const std::vector<std::string>&) override { return {}; }
};

}  // namespace

int main(int argc, char** argv) {
  int files = 10000;
  int runs = 21;
  std::string dir;
  // Options are read in pairs, so a final flag without a value is ignored, and an unknown flag
  // skips the word after it.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--files") == 0) files = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--dir") == 0) dir = argv[i + 1];
  }
  bool made = false;
  // Without --dir, a temporary folder is filled with clip-N.mp4 files of i % 64 bytes (0 to 63),
  // so sizes vary. Only a folder made here is removed at the end.
  if (dir.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vm-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    dir = pattern;
    made = true;
    for (int i = 0; i < files; ++i) {
      std::ofstream(dir + "/clip-" + std::to_string(i) + ".mp4") << std::string(static_cast<std::size_t>(i % 64), 'x');
    }
  }

  std::size_t listed = 0;
  const double list_ms = median_ms(runs, [&] {
    auto entries = vm::list_dir_files(dir);
    listed = entries.ok() ? entries.value().size() : 0;
    const std::string json = vm::serialize_file_entries(entries.value());
    // The size check keeps the work from being dropped; any JSON array is at least "[]", which is
    // 2 characters.
    if (json.size() < 2) std::abort();
  });

  // One listing, kept so that the next measurement times serialization alone.
  std::vector<vm::FileEntry> kept = vm::list_dir_files(dir).value();
  const double json_ms = median_ms(runs, [&] {
    if (vm::serialize_file_entries(kept).size() < 2) std::abort();
  });

  // The whole command: dispatch, the pool, the listing, the reply text.
  vm::TaskRuntime runtime;
  vm::probe::AudioNameCache audio;
  vm::probe::MediaProbeCache media;
  NoClipboard clipboard;
  vm::CommandServices services{runtime, audio, media, clipboard, vm::probe::ffprobe_permits()};
  // Goes through the full command path; the reply may arrive on a pool thread. The flag sits
  // behind the mutex, and the wait predicate covers both a reply that comes before the wait and
  // spurious wake-ups.
  const double command_ms = median_ms(runs, [&] {
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false;
    vm::Call call;
    call.name = "stat_dir";
    call.args = {{"path", dir}};
    call.responder = vm::Responder([&](bool, std::string) {
      std::lock_guard lock(mutex);
      answered = true;
      done.notify_all();
    });
    vm::invoke_handler(call, services);
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return answered; });
  });

  const double find_ms = median_ms(runs, [&] { run_find(dir); });

  std::printf("stat_dir_bench: %zu files, median of %d warm runs\n", listed, runs);
  std::printf("  list_dir_files + JSON      %8.2f ms   ratio to find %.2f\n", list_ms, list_ms / find_ms);
  std::printf("    of which the JSON text     %8.2f ms\n", json_ms);
  std::printf("  stat_dir through dispatch  %8.2f ms   ratio to find %.2f\n", command_ms, command_ms / find_ms);
  // %% prints a literal percent sign, so the line shows find's own -printf format.
  std::printf("  find -printf '%%s %%T@'      %8.2f ms\n", find_ms);
  if (made) std::filesystem::remove_all(dir);
  return 0;
}
