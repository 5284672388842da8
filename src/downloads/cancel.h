#pragma once
// A cancel flag that waits can watch: setting it wakes every waiter at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vamoli::downloads {

class CancelToken {
 public:
  void cancel() {
    {
      std::lock_guard lock(m_mutex);
      m_flag = true;
    }
    m_wake.notify_all();
  }
  bool cancelled() const { return m_flag.load(); }
  // Waits for the time given; false when the token was cancelled first.
  bool wait_for(std::chrono::milliseconds time) const {
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, time, [this] { return m_flag.load(); });
  }
  // For the HTTP layer, which polls it during a transfer.
  const std::atomic<bool>* flag() const { return &m_flag; }

 private:
  std::atomic<bool> m_flag{false};
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_wake;
};

}  // namespace vamoli::downloads
