// The child processes that work on a task runtime starts (helper programs
// such as ffprobe). Each leads a process group of its own, so ending the
// group ends whatever the child started too. When the runtime shuts down it
// ends them all, so a hanging helper cannot keep the program alive.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <set>

namespace vm {

class ChildProcesses {
 public:
  // Records a started child that leads its own process group. False once
  // ending began: the caller ends the child itself.
  bool add(pid_t group);
  // Forgets a child that has ended. Called before the child is reaped, so its
  // number cannot belong to anybody else yet.
  void remove(pid_t group);
  // Kills every recorded group (SIGKILL); later children are refused.
  void end_all();
  bool ending() const;

  // The registry of the runtime whose pool runs the calling thread; null on
  // any other thread.
  static ChildProcesses* of_this_thread();

  // While it lives, `children` is the registry of the constructing thread.
  class Binding {
   public:
    explicit Binding(ChildProcesses* children);
    ~Binding();
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

   private:
    ChildProcesses* previous_;
  };

 private:
  mutable std::mutex mutex_;
  std::set<pid_t> groups_;
  bool ending_ = false;
};

}  // namespace vm
