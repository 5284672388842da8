#pragma once
// The one ordered road from the native half into a page: answers, channel records and events of
// one webview are delivered in the order they were pushed, on the main thread, as calls of the
// page's bridge. A command's records are pushed before its answer, so they arrive before it.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "framework/channel.h"
#include "framework/invoke.h"
#include "framework/json.h"

namespace vamoli::fw {

class PageQueue : public std::enable_shared_from_this<PageQueue> {
 public:
  // evaluate runs one script in the page; it is called on the main thread only.
  explicit PageQueue(std::function<void(const std::string&)> evaluate) : m_evaluate(std::move(evaluate)) {}
  // Any thread.
  void push(const Json& message);
  // Main thread: drops what is queued and everything pushed later (the webview is gone).
  void close();
  bool closed() const;

  // The page the webview shows: a number that grows with each page it loads, so that work started
  // for one page can tell when that page is gone. Any thread; next_page() on the main thread.
  std::uint64_t page() const { return m_page.load(); }
  void next_page() { ++m_page; }

  // The script that hands one message to the page's bridge.
  static std::string delivery_script(const Json& message);

 private:
  void drain();

  std::function<void(const std::string&)> m_evaluate;
  mutable std::mutex m_mutex;
  std::deque<std::string> m_scripts;
  std::atomic<std::uint64_t> m_page{0};
  bool m_scheduled = false;
  bool m_closed = false;
};

// Answers a page's call through its queue.
class PageResponder final : public Responder {
 public:
  PageResponder(std::shared_ptr<PageQueue> queue, Json id) : m_queue(std::move(queue)), m_id(std::move(id)) {}

 protected:
  void on_resolve(Json value) override;
  void on_reject(std::string message) override;

 private:
  std::shared_ptr<PageQueue> m_queue;
  Json m_id;
};

// The page's progress channel "__CHANNEL__:<id>".
class PageChannel final : public Channel {
 public:
  PageChannel(std::shared_ptr<PageQueue> queue, std::uint64_t id) : m_queue(std::move(queue)), m_id(id) {}
  void send(Json record) override;

 private:
  std::shared_ptr<PageQueue> m_queue;
  std::uint64_t m_id;
};

// Resolves channel arguments of calls from the page that owns queue.
ChannelResolver page_channel_resolver(std::shared_ptr<PageQueue> queue);

}  // namespace vamoli::fw
