/*
 * Moves work between threads: closures go to the GLib main context or into pools that start
 * threads when queued tasks outnumber idle ones. A pool's mutex guards its queue, counters and
 * thread list, and is released while a task runs. At the end, shutdown_runtime runs the hooks and
 * then stops the three pools.
 */
#include "framework/runtime.h"

#include <glib.h>

#include <chrono>
#include <memory>

namespace vamoli::fw {

namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

// GLib calls this once the closure is no longer needed, so the allocation in post_to_main is freed
// here and not in run_once.
void destroy_fn(gpointer data) { delete static_cast<std::function<void()>*>(data); }

constexpr auto kIdleExit = std::chrono::seconds(30);

}  // namespace

void post_to_main(std::function<void()> fn) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(fn)),
                             destroy_fn);
}

TaskPool::TaskPool(std::string name, std::size_t min_threads, std::size_t max_threads)
    : m_name(std::move(name)), m_min(min_threads), m_max(max_threads < 1 ? 1 : max_threads) {}

TaskPool::~TaskPool() { shutdown(); }

void TaskPool::submit(std::function<void()> task) {
  std::lock_guard lock(m_mutex);
  if (m_stopping) return;
  m_queue.push_back(std::move(task));
  // An idle thread may already be due for an earlier task. With one idle thread, a first task
  // starts no thread, but a second queued before it wakes makes 1 < 2 and starts another.
  if (m_idle < m_queue.size() && m_live < m_max) spawn_locked();
  m_wake.notify_one();
}

void TaskPool::spawn_locked() {
  // Threads that left for idleness have finished with the lock; join them so they free their stacks.
  for (auto id : m_finished) {
    for (auto it = m_threads.begin(); it != m_threads.end(); ++it) {
      if (it->get_id() == id) {
        it->join();
        m_threads.erase(it);
        break;
      }
    }
  }
  m_finished.clear();
  ++m_live;
  m_threads.emplace_back([this] { work(); });
}

void TaskPool::work() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    ++m_idle;
    bool woke = m_wake.wait_for(lock, kIdleExit, [this] { return m_stopping || !m_queue.empty(); });
    --m_idle;
    if (m_stopping) break;
    if (!woke) {
      if (m_live > m_min) {
        --m_live;
        // A thread can't join itself, so it leaves its id for the next spawn_locked; shutdown
        // joins it otherwise.
        m_finished.push_back(std::this_thread::get_id());
        return;
      }
      continue;
    }
    auto task = std::move(m_queue.front());
    m_queue.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // release captures before taking the lock again
    lock.lock();
  }
  --m_live;
}

void TaskPool::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_queue.clear();
    // Joined outside the lock, because workers need the mutex to see m_stopping and leave.
    threads.swap(m_threads);
  }
  m_wake.notify_all();
  for (auto& t : threads) {
    // A task that shuts down its own pool would deadlock by joining itself.
    if (t.get_id() == std::this_thread::get_id()) t.detach();
    else if (t.joinable()) t.join();
  }
}

std::size_t TaskPool::thread_count() const {
  std::lock_guard lock(m_mutex);
  return m_live;
}

namespace {
// hardware_concurrency may answer 0 when the count is unknown; 2 then gives the worker pool 16
// threads at most.
std::size_t cores() {
  auto n = std::thread::hardware_concurrency();
  return n == 0 ? 2 : n;
}
}  // namespace

TaskPool& worker_pool() {
  static TaskPool pool("vamoli-worker", 0, cores() * 8);
  return pool;
}

TaskPool& blocking_pool() {
  static TaskPool pool("vamoli-blocking", 0, 512);
  return pool;
}

TaskPool& serial_worker() {
  static TaskPool pool("vamoli-serial", 0, 1);
  return pool;
}

namespace {
std::mutex g_shutdown_mutex;
std::vector<std::function<void()>> g_shutdown_hooks;
}  // namespace

void at_shutdown(std::function<void()> fn) {
  std::lock_guard lock(g_shutdown_mutex);
  g_shutdown_hooks.push_back(std::move(fn));
}

void shutdown_runtime() {
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard lock(g_shutdown_mutex);
    hooks.swap(g_shutdown_hooks);
  }
  // Hooks come first, since the pools below wait for running tasks that a hook may have to stop.
  // The list was swapped out, so they run without the mutex.
  for (auto& hook : hooks) hook();
  serial_worker().shutdown();
  worker_pool().shutdown();
  blocking_pool().shutdown();
}

}  // namespace vamoli::fw
