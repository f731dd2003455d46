#include "core/task_runtime.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/child_processes.h"
#include "core/main_thread.h"

namespace vm {

namespace {

std::atomic<std::uint64_t> task_counter{1};

struct Job {
  std::function<void()> work;
  TaskRuntime::Cancel cancel;
};

void cancel_job(Job& job, TaskRuntime::NotRun why, const std::string& reason) noexcept {
  try {
    if (job.cancel) job.cancel(why, reason);
  } catch (...) {
    // A cancel step must not throw; the job is dropped either way.
  }
}

}  // namespace

struct TaskRuntime::Pool {
  const unsigned max_threads;
  const std::chrono::milliseconds idle_timeout;

  mutable std::mutex mutex;
  std::condition_variable wake;      // work arrived or the pool stops
  std::condition_variable finished;  // a thread ended
  std::deque<Job> queue;
  std::list<std::thread> live;
  std::vector<std::thread> ended;  // threads that left their loop, to be joined
  unsigned idle = 0;
  bool stopping = false;
  ChildProcesses children;  // started by the work on this pool

  Pool(unsigned max, std::chrono::milliseconds timeout) : max_threads(max == 0 ? 1 : max), idle_timeout(timeout) {}

  void worker(std::list<std::thread>::iterator self) {
    const ChildProcesses::Binding binding(&children);
    std::unique_lock lock(mutex);
    for (;;) {
      if (!queue.empty()) {
        Job job = std::move(queue.front());
        queue.pop_front();
        lock.unlock();
        try {
          if (job.work) job.work();
        } catch (...) {
          // Work must not throw; a thread of the pool outlives it if it does.
        }
        job = Job{};  // release what the work captured before taking the lock
        lock.lock();
        continue;
      }
      if (stopping) break;
      ++idle;
      const bool woken = wake.wait_for(lock, idle_timeout, [this] { return stopping || !queue.empty(); });
      --idle;
      if (!woken) break;  // idle for too long
    }
    ended.push_back(std::move(*self));
    live.erase(self);
    finished.notify_all();
  }

  std::vector<std::thread> take_ended() {
    std::vector<std::thread> threads;
    threads.swap(ended);
    return threads;
  }
};

TaskRuntime::TaskRuntime(unsigned max_threads, std::chrono::milliseconds idle_timeout)
    : pool_(std::make_unique<Pool>(max_threads, idle_timeout)) {}

TaskRuntime::~TaskRuntime() { shutdown(); }

bool TaskRuntime::shutdown(std::optional<std::chrono::milliseconds> grace) {
  std::deque<Job> cancelled;
  {
    std::unique_lock lock(pool_->mutex);
    pool_->stopping = true;
    cancelled.swap(pool_->queue);
    pool_->wake.notify_all();
  }
  pool_->children.end_all();
  for (Job& job : cancelled) cancel_job(job, NotRun::Shutdown, {});
  cancelled.clear();  // what the jobs held (a permit, say) goes back now
  std::vector<std::thread> threads;
  {
    std::unique_lock lock(pool_->mutex);
    const auto all_ended = [this] { return pool_->live.empty(); };
    if (!grace) {
      pool_->finished.wait(lock, all_ended);
    } else if (!pool_->finished.wait_for(lock, *grace, all_ended)) {
      return false;
    }
    threads = pool_->take_ended();
  }
  for (std::thread& thread : threads) thread.join();
  return true;
}

std::uint64_t TaskRuntime::next_task_id() { return task_counter.fetch_add(1); }

void TaskRuntime::run_blocking(std::function<void()> work) { run_blocking(std::move(work), {}); }

void TaskRuntime::run_on_main(std::function<void()> work) { vm::run_on_main(std::move(work)); }

void TaskRuntime::run_blocking(std::function<void()> work, Cancel on_cancel) {
  Job job{std::move(work), std::move(on_cancel)};
  std::vector<std::thread> to_join;
  std::deque<Job> stranded;
  std::string reason;
  {
    std::unique_lock lock(pool_->mutex);
    to_join = pool_->take_ended();
    if (pool_->stopping) {
      stranded.push_back(std::move(job));
    } else {
      pool_->queue.push_back(std::move(job));
      if (pool_->queue.size() > pool_->idle && pool_->live.size() < pool_->max_threads) {
        // The thread's slot exists before the thread, which waits for the
        // lock before it looks at the slot.
        pool_->live.emplace_back();
        const auto slot = std::prev(pool_->live.end());
        try {
          *slot = std::thread([pool = pool_.get(), slot] { pool->worker(slot); });
        } catch (const std::exception& e) {
          pool_->live.erase(slot);
          // With no thread at all, nothing would ever run the queue.
          if (pool_->live.empty()) {
            stranded.swap(pool_->queue);
            reason = std::string("failed to start a thread: ") + e.what();
          }
        }
      }
      pool_->wake.notify_one();
    }
  }
  for (std::thread& thread : to_join) thread.join();
  const NotRun why = reason.empty() ? NotRun::Shutdown : NotRun::NoThread;
  for (Job& stranded_job : stranded) cancel_job(stranded_job, why, reason);
}

unsigned TaskRuntime::thread_count() const {
  std::lock_guard lock(pool_->mutex);
  return static_cast<unsigned>(pool_->live.size());
}

}  // namespace vm
