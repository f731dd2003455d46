#include "probe/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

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

// What the forked child needs, all prepared before the fork: between the
// fork and the exec the child makes system calls only (no allocation, no
// locks), as another thread may have held a lock at the moment of the fork.
struct ChildSetup {
  char* const* argv;
  const char* program;
  pid_t parent;
  int in, out, err;
  int exec_report;  // close-on-exec; an exec that fails writes its errno here
  int fd_limit;
};

int open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 65536) {
    return 65536;
  }
  return static_cast<int>(limit.rlim_cur);
}

[[noreturn]] void exec_failed(int report, int error_number) {
  (void)!::write(report, &error_number, sizeof error_number);
  ::_exit(127);
}

// The child's side of run_process. It is killed when the thread that started
// it goes, which waits for it: so a helper never outlives a program that was
// killed, logged out or crashed.
[[noreturn]] void start_child(const ChildSetup& s) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != s.parent) ::_exit(127);
  // A process group of its own: ending the group ends whatever the child
  // started too.
  ::setpgid(0, 0);
  if (::dup2(s.in, 0) < 0 || ::dup2(s.out, 1) < 0 || ::dup2(s.err, 2) < 0) exec_failed(s.exec_report, errno);
  // Descriptors some library opened without O_CLOEXEC stay out of the child:
  // everything above the three streams goes but the report pipe, moved to 3.
  int report = 3;
  if (s.exec_report != 3) {
    if (::dup2(s.exec_report, 3) < 0) exec_failed(s.exec_report, errno);
    ::fcntl(3, F_SETFD, FD_CLOEXEC);
  }
  if (::close_range(4, ~0u, 0) != 0) {
    for (int fd = 4; fd < s.fd_limit; ++fd) ::close(fd);
  }
  sigset_t empty;
  sigemptyset(&empty);
  ::sigprocmask(SIG_SETMASK, &empty, nullptr);
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &by_default, nullptr);
  ::execve(s.program, s.argv, environ);
  exec_failed(report, errno);
}

// Reads both pipes to their end at the same time. At the deadline, if any,
// the child's group is ended (the pipes then close) and `timed_out` is set.
Result<void> drain(UniqueFd& out_fd, UniqueFd& err_fd, ProcessOutput& output, pid_t group,
                   std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::array<char, 65536> buffer{};
  std::array<pollfd, 2> fds{pollfd{out_fd.get(), POLLIN, 0}, pollfd{err_fd.get(), POLLIN, 0}};
  std::array<std::string*, 2> sinks{&output.out, &output.err};
  int open_count = 2;
  while (open_count > 0) {
    int wait_ms = -1;
    if (deadline && !output.timed_out) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      wait_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
    }
    const int ready = ::poll(fds.data(), fds.size(), wait_ms);
    if (ready == 0) {
      output.timed_out = true;
      ::kill(-group, SIGKILL);
      continue;
    }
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

Result<ProcessOutput> run_process(const std::string& program, const std::vector<std::string>& args,
                                  std::optional<std::chrono::milliseconds> time_limit) {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (time_limit) deadline = std::chrono::steady_clock::now() + *time_limit;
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

  const UniqueFd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!null_in) return fail(os_error_text(errno));
  // The child reports a failed exec through this pipe; a successful one closes it.
  std::array<int, 2> exec_pipe{-1, -1};
  if (::pipe2(exec_pipe.data(), O_CLOEXEC) != 0) return fail(os_error_text(errno));
  UniqueFd exec_read(exec_pipe[0]), exec_write(exec_pipe[1]);
  const ChildSetup setup{argv.data(),     program.c_str(), ::getpid(),       null_in.get(),
                         out_write.get(), err_write.get(), exec_write.get(), open_file_limit()};

  // On the task runtime's pool, the runtime ends the child when it shuts down.
  ChildProcesses* const children = ChildProcesses::of_this_thread();
  if (children != nullptr && children->ending()) return fail("the program is closing");
  const pid_t pid = ::fork();
  if (pid < 0) return fail(os_error_text(errno));
  if (pid == 0) start_child(setup);
  // Set here too, so that the group exists before it can be ended.
  ::setpgid(pid, pid);
  if (children != nullptr && !children->add(pid)) ::kill(-pid, SIGKILL);
  exec_write = UniqueFd();
  int exec_error = 0;
  std::array<char, sizeof(int)> report{};
  std::size_t reported = 0;
  while (reported < report.size()) {
    const ssize_t n = ::read(exec_read.get(), report.data() + reported, report.size() - reported);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reported += static_cast<std::size_t>(n);
  }
  if (reported == report.size()) std::memcpy(&exec_error, report.data(), sizeof exec_error);
  out_write = UniqueFd();
  err_write = UniqueFd();

  ProcessOutput output;
  auto drained = drain(out_read, err_read, output, pid, deadline);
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
  if (exec_error != 0) return fail(os_error_text(exec_error));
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
