// Folder watch under a burst: creates N files (10,000 by default) in a watched
// folder as fast as possible and reports how many "fs-watch" batches arrived,
// their sizes, whether every file was reported, and how long after the last
// file the last batch came. Usage: folder_watch_bench [files] [delay ms] [spread ms]
// (spread: make the files evenly over that long instead of at once).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <glib.h>

#include "plugins/fs/fs_plugin.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Events : vm::shell::EventSink {
  void emit(std::string_view, std::string_view, nlohmann::json payload) override {
    last = Clock::now();
    sizes.push_back(payload["events"].size());
    for (const auto& event : payload["events"]) {
      if (event["kind"] == "create") created.insert(event["paths"][0].get<std::string>());
    }
  }
  std::vector<std::size_t> sizes;
  std::set<std::string> created;
  Clock::time_point last;
};

struct Resources : vm::shell::ResourceTable {
  std::uint32_t add(vm::shell::PageId, std::shared_ptr<vm::shell::Resource> resource) override {
    table[next] = std::move(resource);
    return next++;
  }
  std::shared_ptr<vm::shell::Resource> get(vm::shell::PageId, std::uint32_t rid) override { return table[rid]; }
  bool close(vm::shell::PageId, std::uint32_t rid) override { return table.erase(rid) > 0; }
  std::map<std::uint32_t, std::shared_ptr<vm::shell::Resource>> table;
  std::uint32_t next = 1;
};

void pump_for(std::chrono::milliseconds duration) {
  const auto end = Clock::now() + duration;
  while (Clock::now() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int delay = argc > 2 ? std::atoi(argv[2]) : 500;
  const int spread = argc > 3 ? std::atoi(argv[3]) : 0;
  std::string folder = (std::filesystem::temp_directory_path() / "vm-watch-bench-XXXXXX").string();
  if (!g_mkdtemp(folder.data())) return 1;

  Events events;
  Resources resources;
  vm::plugins::fs::FsPlugin plugin({&events, &resources, nullptr, nullptr});
  vm::shell::CallContext context;
  context.window_label = "main";
  context.page = 1;
  const vm::shell::Scope everything{{{vm::shell::ScopeEntry::Kind::Glob, "**"}}, {}};
  context.global_scope = &everything;
  bool started = false;
  plugin.invoke("watch", {{"paths", {folder}}, {"recursive", false}, {"delayMs", delay}}, context,
                vm::Responder([&](bool ok, std::string text) {
                  started = ok;
                  if (!ok) std::fprintf(stderr, "watch failed: %s\n", text.c_str());
                }));
  if (!started) return 1;

  // The files are made while the main loop runs, as the page's folder would be
  // filled by another program: one slice at a time, the loop turning between.
  const auto begin = Clock::now();
  for (int i = 0; i < files; ++i) {
    const std::string path = folder + "/clip-" + std::to_string(i) + ".mp4";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    if (i % 100 == 99) {
      const auto due = begin + std::chrono::milliseconds(static_cast<long>(spread) * (i + 1) / files);
      do {
        g_main_context_iteration(nullptr, FALSE);
      } while (Clock::now() < due);
    }
  }
  const auto made = Clock::now();
  while (events.created.size() < static_cast<std::size_t>(files) && Clock::now() - made < std::chrono::seconds(30)) {
    pump_for(std::chrono::milliseconds(50));
  }
  pump_for(std::chrono::milliseconds(2 * delay + 500));  // nothing more may come

  std::size_t largest = 0, total = 0;
  for (std::size_t size : events.sizes) {
    largest = std::max(largest, size);
    total += size;
  }
  const double seconds = std::chrono::duration<double>(made - begin).count();
  const double windows = std::chrono::duration<double>(events.last - begin).count() * 1000.0 / delay;
  std::printf("files created          %d in %.0f ms\n", files, seconds * 1000);
  std::printf("batches                %zu (delay %d ms; %.1f delay windows from first file to last batch)\n",
              events.sizes.size(), delay, windows);
  std::printf("events                 %zu, largest batch %zu\n", total, largest);
  std::printf("files reported created %zu of %d (%s)\n", events.created.size(), files,
              events.created.size() == static_cast<std::size_t>(files) ? "none lost" : "LOST EVENTS");
  std::printf("last batch after last file %.0f ms\n",
              std::chrono::duration<double, std::milli>(events.last - made).count());
  std::filesystem::remove_all(folder);
  return events.created.size() == static_cast<std::size_t>(files) ? 0 : 2;
}
