// Running a helper program without a shell: found by bare name in the
// program's own folder, then in the absolute folders of PATH (never the
// current folder); standard input from /dev/null, both outputs captured
// together so that neither pipe can fill up and stall the child. The child
// leads a process group of its own; started from the task runtime's pool, it
// is ended (with its group) when the runtime shuts down, and the kernel ends
// it when the program dies any other way (killed, logged out, crashed).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace vm::probe {

struct ProcessOutput {
  int exit_code = 0;  // 128 + the signal number when a signal ended the child
  std::string out;
  std::string err;
  bool timed_out = false;  // ended (with its group) at the time limit
};

// The first executable regular file called `name` in `own_folder`, then in
// each absolute folder of `path_list` (":"-separated; empty and relative
// entries are skipped).
std::optional<std::string> find_program_in(std::string_view name, std::string_view own_folder,
                                           std::string_view path_list);

// find_program_in with the folder of /proc/self/exe and $PATH.
std::optional<std::string> find_program(std::string_view name);

// Starts `program` (a path) with `args` (without argv[0]) and waits for it;
// with a time limit, a child still running then is ended with its group and
// its output so far comes back marked `timed_out`.
// Fails with "nul byte found in provided data" or the system's error text.
Result<ProcessOutput> run_process(const std::string& program, const std::vector<std::string>& args,
                                  std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

}  // namespace vm::probe
