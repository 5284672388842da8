#pragma once
// The runtime of the native half: a hop onto the GTK main thread, a pool for asynchronous command
// bodies, a pool for blocking work and the one serial worker on which "synchronous" commands run
// in arrival order (they never run on the GTK main thread, so windows keep painting).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vamoli::fw {

// Any thread. Runs fn on the thread that owns the default GLib main context: at once when the
// caller already is that thread, otherwise from the main loop.
void post_to_main(std::function<void()> fn);

// A pool of threads that grows on demand up to max_threads; threads above min_threads leave after
// a while without work. submit() never blocks; tasks queued past shutdown() are dropped.
class TaskPool {
 public:
  TaskPool(std::string name, std::size_t min_threads, std::size_t max_threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void submit(std::function<void()> task);
  // Stops taking tasks, drops the queued ones and joins the threads once their task is done.
  void shutdown();
  std::size_t thread_count() const;

 private:
  void spawn_locked();
  void work();

  std::string m_name;
  std::size_t m_min;
  std::size_t m_max;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_queue;
  std::vector<std::thread> m_threads;
  std::vector<std::thread::id> m_finished;
  std::size_t m_idle = 0;
  std::size_t m_live = 0;
  bool m_stopping = false;
};

TaskPool& worker_pool();    // asynchronous command bodies (HTTP work blocks here, so it grows)
TaskPool& blocking_pool();  // secrets, the optimiser, the search by stem
TaskPool& serial_worker();  // "synchronous" commands, one at a time, in arrival order

// Runs fn when the event loop has ended, before the pools wait for their running tasks: the place
// to stop work that would otherwise never end (a transfer to a peer that does not answer).
void at_shutdown(std::function<void()> fn);

// Called once when the event loop has ended.
void shutdown_runtime();

}  // namespace vamoli::fw
