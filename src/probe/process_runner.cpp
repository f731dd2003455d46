#include "probe/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "core/child_processes.h"
#include "core/os_error.h"
#include "core/path_ops.h"
#include "core/program_folder.h"
#include "probe/media_file.h"

extern char** environ;

namespace vm::probe {

namespace {

// Output beyond this is drained and dropped: a runaway child cannot exhaust
// the program's memory.
constexpr std::size_t kMaxCapture = 64u << 20;

bool is_executable_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() { posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

// Reads both pipes to their end at the same time.
Result<void> drain(UniqueFd& out_fd, UniqueFd& err_fd, std::string& out, std::string& err) {
  std::array<char, 65536> buffer{};
  std::array<pollfd, 2> fds{pollfd{out_fd.get(), POLLIN, 0}, pollfd{err_fd.get(), POLLIN, 0}};
  std::array<std::string*, 2> sinks{&out, &err};
  int open_count = 2;
  while (open_count > 0) {
    const int ready = ::poll(fds.data(), fds.size(), -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return fail(os_error_text(errno));
      }
      if (n == 0) {
        fds[i].fd = -1;
        --open_count;
        continue;
      }
      std::string& sink = *sinks[i];
      const std::size_t room = kMaxCapture - std::min(kMaxCapture, sink.size());
      sink.append(buffer.data(), std::min(room, static_cast<std::size_t>(n)));
    }
  }
  return {};
}

}  // namespace

std::optional<std::string> find_program_in(std::string_view name, std::string_view own, std::string_view path_list) {
  if (!own.empty() && own.front() == '/') {
    std::string candidate = std::string(own) + "/" + std::string(name);
    if (is_executable_file(candidate)) return candidate;
  }
  std::size_t at = 0;
  while (at <= path_list.size()) {
    std::size_t next = path_list.find(':', at);
    if (next == std::string_view::npos) next = path_list.size();
    const std::string_view folder = path_list.substr(at, next - at);
    // Relative entries (".", "bin", the empty entry) would search the current
    // folder; they are skipped.
    if (!folder.empty() && folder.front() == '/') {
      std::string candidate = std::string(folder);
      if (candidate.back() != '/') candidate += '/';
      candidate += name;
      if (is_executable_file(candidate)) return candidate;
    }
    at = next + 1;
  }
  return std::nullopt;
}

std::optional<std::string> find_program(std::string_view name) {
  static const std::string own = program_folder();
  const char* path = std::getenv("PATH");
  return find_program_in(name, own, path ? std::string_view(path) : std::string_view());
}

Result<ProcessOutput> run_process(const std::string& program, const std::vector<std::string>& args) {
  if (has_nul(program)) return fail("nul byte found in provided data");
  for (const std::string& a : args) {
    if (has_nul(a)) return fail("nul byte found in provided data");
  }
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  std::array<int, 2> out_pipe{-1, -1};
  std::array<int, 2> err_pipe{-1, -1};
  if (::pipe2(out_pipe.data(), O_CLOEXEC) != 0) return fail(os_error_text(errno));
  UniqueFd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe.data(), O_CLOEXEC) != 0) return fail(os_error_text(errno));
  UniqueFd err_read(err_pipe[0]), err_write(err_pipe[1]);

  SpawnActions actions;
  posix_spawn_file_actions_addopen(&actions.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions.actions, out_write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions.actions, err_write.get(), 2);
  // Descriptors some library opened without O_CLOEXEC stay out of the child.
  posix_spawn_file_actions_addclosefrom_np(&actions.actions, 3);
  SpawnAttributes attributes;
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes.attributes, &empty);
  posix_spawnattr_setsigdefault(&attributes.attributes, &defaults);
  // A process group of its own: ending the group ends whatever the child
  // started too.
  posix_spawnattr_setpgroup(&attributes.attributes, 0);
  posix_spawnattr_setflags(&attributes.attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  // On the task runtime's pool, the runtime ends the child when it shuts down.
  ChildProcesses* const children = ChildProcesses::of_this_thread();
  if (children != nullptr && children->ending()) return fail("the program is closing");
  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, program.c_str(), &actions.actions, &attributes.attributes, argv.data(), environ);
  if (spawned != 0) return fail(os_error_text(spawned));
  if (children != nullptr && !children->add(pid)) ::kill(-pid, SIGKILL);
  out_write = UniqueFd();
  err_write = UniqueFd();

  ProcessOutput output;
  auto drained = drain(out_read, err_read, output.out, output.err);
  // Closed before the wait: a child still writing then ends on SIGPIPE
  // instead of blocking on a full pipe.
  out_read = UniqueFd();
  err_read = UniqueFd();
  if (children != nullptr) {
    // Wait for the end without reaping, so the number stays the child's
    // while the runtime forgets it.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    children->remove(pid);
  }
  int status = 0;
  pid_t waited = -1;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (!drained) return Err{std::move(drained).error()};
  if (waited < 0) return fail(os_error_text(errno));
  if (WIFEXITED(status)) {
    output.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    output.exit_code = 128 + WTERMSIG(status);
  } else {
    output.exit_code = -1;
  }
  return output;
}

}  // namespace vm::probe
