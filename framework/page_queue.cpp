#include "framework/page_queue.h"

#include <charconv>

#include "framework/hop_trace.h"
#include "framework/runtime.h"

namespace vamoli::fw {

std::string PageQueue::delivery_script(const Json& message) {
  // Invalid UTF-8 in a value becomes U+FFFD rather than failing the delivery.
  return "window.__VAMOLI__&&window.__VAMOLI__.deliver(" +
         message.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
}

void PageQueue::push(const Json& message) {
  auto script = delivery_script(message);
  {
    std::lock_guard lock(m_mutex);
    if (m_closed) return;
    m_scripts.push_back(std::move(script));
    if (m_scheduled) return;
    m_scheduled = true;
  }
  post_to_main([self = shared_from_this()] { self->drain(); });
}

void PageQueue::drain() {
  std::deque<std::string> scripts;
  {
    std::lock_guard lock(m_mutex);
    scripts.swap(m_scripts);
    m_scheduled = false;
    if (m_closed) return;
  }
  hop_mark("deliver", scripts.size());
  // WebKit runs the scripts in the order they are handed over. Messages queued together go as
  // one script: each evaluation is a round trip to the web process, and delivery never throws,
  // so one message cannot keep the next from running.
  if (scripts.size() == 1) return m_evaluate(scripts.front());
  std::string batch;
  for (const auto& script : scripts) batch += script;
  m_evaluate(batch);
}

void PageQueue::close() {
  std::lock_guard lock(m_mutex);
  m_closed = true;
  m_scripts.clear();
}

bool PageQueue::closed() const {
  std::lock_guard lock(m_mutex);
  return m_closed;
}

void PageResponder::on_resolve(Json value) {
  m_queue->push(Json{{"type", "answer"}, {"id", m_id}, {"ok", true}, {"value", std::move(value)}});
}

void PageResponder::on_reject(std::string message) {
  m_queue->push(Json{{"type", "answer"}, {"id", m_id}, {"ok", false}, {"error", std::move(message)}});
}

void PageChannel::send(Json record) {
  m_queue->push(Json{{"type", "channel"}, {"channel", m_id}, {"record", std::move(record)}});
}

ChannelResolver page_channel_resolver(std::shared_ptr<PageQueue> queue) {
  return [queue](const Json& value) -> Result<std::shared_ptr<Channel>> {
    if (value.is_string()) {
      const auto& text = value.get_ref<const std::string&>();
      if (text.starts_with(kChannelPrefix)) {
        auto digits = std::string_view(text).substr(kChannelPrefix.size());
        std::uint64_t id = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
        if (!digits.empty() && ec == std::errc{} && end == digits.data() + digits.size())
          return std::shared_ptr<Channel>(std::make_shared<PageChannel>(queue, id));
      }
    }
    return Error{invalid_channel_text(value)};
  };
}

}  // namespace vamoli::fw
