#include "core/child_processes.h"

#include <signal.h>

namespace vm {

namespace {

thread_local ChildProcesses* bound = nullptr;

}  // namespace

bool ChildProcesses::add(pid_t group) {
  std::lock_guard lock(mutex_);
  if (ending_) return false;
  groups_.insert(group);
  return true;
}

void ChildProcesses::remove(pid_t group) {
  std::lock_guard lock(mutex_);
  groups_.erase(group);
}

void ChildProcesses::end_all() {
  std::lock_guard lock(mutex_);
  ending_ = true;
  // Under the lock: a group is never forgotten (and its leader reaped) while
  // it is being killed, so the signal cannot reach a reused number.
  for (const pid_t group : groups_) ::kill(-group, SIGKILL);
}

bool ChildProcesses::ending() const {
  std::lock_guard lock(mutex_);
  return ending_;
}

ChildProcesses* ChildProcesses::of_this_thread() { return bound; }

ChildProcesses::Binding::Binding(ChildProcesses* children) : previous_(bound) { bound = children; }

ChildProcesses::Binding::~Binding() { bound = previous_; }

}  // namespace vm
