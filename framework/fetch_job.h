#pragma once
// One request of a page through the HTTP plugin: the body that the page streams in, the head and
// the body that come back, and the abort. The page's calls feed and ask it (any thread); a worker
// runs the exchange through the transport and calls the worker side. Memory stays bounded on both
// roads: the page's parts wait for room in a small queue, and the worker waits while the page has
// not read what came back. Thread-safe.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "framework/file_slice.h"
#include "framework/http_transport.h"
#include "framework/invoke.h"
#include "framework/json.h"

namespace vamoli::fw {

// Each road keeps a few calls' worth of bytes ahead, so libcurl and the page never wait on each
// other's round trip, and no more: memory stays the same whatever the size of the body.
struct FetchLimits {
  std::size_t body_queue = 16u << 20;       // request body waiting for libcurl
  std::size_t response_buffer = 16u << 20;  // response body waiting for the page
  std::size_t read_max = 4u << 20;          // bytes in one answer to a read
  // A complete text body up to this size rides with the head: a JSON answer of some hundreds of
  // records (a board column's 100 summaries are about 70 KB) then takes one round trip to the page
  // instead of three or more, which on a busy machine cost more than its bytes.
  std::size_t inline_max = 1u << 20;
};

inline constexpr std::string_view kRequestOverText = "the request is over";

class FetchJob {
 public:
  // page_alive tells whether the page that made the request still exists; while it waits for that
  // page, the worker asks about once a second and gives up when it is gone. Without a body, no
  // part is taken.
  FetchJob(std::string method, bool has_body, std::function<bool()> page_alive, FetchLimits limits = {});

  // --- the page's side -----------------------------------------------------------------------
  // One more part of the request body. done resolves with null once the part is queued within the
  // limit, and rejects with kRequestOverText when the exchange no longer reads a body.
  void add_body_part(std::string bytes, std::shared_ptr<Responder> done);
  // A part of the body read from a local file by the worker, in its place among the other parts.
  // It takes no room in the queue, so done resolves at once (or rejects as above). The exchange
  // is aborted if the file yields fewer bytes than the slice promised. before and after are bytes
  // that go right around the file (a multipart part's head and what follows it), queued with it
  // in one call; they are small and take room in the queue like any other part.
  void add_file_part(std::shared_ptr<FileSlice> file, std::shared_ptr<Responder> done, std::string before = {},
                     std::string after = {});
  // The body is complete (or there was none); answer resolves with the head record
  // {status, statusText, url, headers: [[name, value], ...]}, plus "body" (the whole body as text)
  // when a small body in UTF-8 was already complete, or rejects with the failure's text.
  void await_head(std::shared_ptr<Responder> answer);
  // The next bytes of the response body: a binary value whose first byte is 1 on the last piece
  // (then the rest may be empty) and 0 otherwise. Rejects with the failure's text when the body
  // broke off.
  void read(std::shared_ptr<Responder> answer);
  // Stops the exchange at whatever point it is; pending answers reject with "request aborted".
  void cancel();
  // Everything the page will ask for has been answered: the job may be forgotten.
  bool finished() const;
  bool page_alive() const { return m_page_alive(); }

  // --- the worker's side ---------------------------------------------------------------------
  // The pieces of an HttpExchange (read_body throws to stop the exchange when it was cancelled).
  std::size_t read_body(char* buffer, std::size_t capacity);
  bool on_head(HttpHead head);
  bool on_body(std::string_view chunk);
  // The exchange has ended, with nothing or with its failure.
  void on_end(std::optional<HttpFailure> failure);
  const std::atomic<bool>* cancel_flag() const { return &m_cancelled; }

 private:
  bool wait_a_while(std::unique_lock<std::mutex>& lock);
  bool accepts_part_locked(Responder& done);
  std::size_t read_file_part_locked(std::unique_lock<std::mutex>& lock, char* buffer, std::size_t capacity);
  void answer_head_locked(bool with_body);
  void serve_reader_locked();
  void release_parts_locked();
  void finish_locked(std::string_view failure);

  const std::string m_method;
  const std::function<bool()> m_page_alive;
  const FetchLimits m_limits;
  std::atomic<bool> m_cancelled{false};

  mutable std::mutex m_mutex;
  std::condition_variable m_wake;

  // Request body. A part holds bytes, or a file slice that is read from disk when its turn comes.
  struct BodyPart {
    std::string bytes;
    std::shared_ptr<FileSlice> file;
  };
  std::deque<BodyPart> m_parts;
  std::size_t m_part_offset = 0;
  std::size_t m_queued = 0;  // bytes parts only: a file slice holds no memory
  std::optional<std::string> m_body_failure;  // why the worker stopped reading the body
  std::deque<std::shared_ptr<Responder>> m_part_waiters;
  bool m_body_ended = false;

  // Answer.
  std::optional<Json> m_head;
  bool m_head_held = false;  // a small body is awaited so that it can ride with the head
  bool m_head_answered = false;
  std::shared_ptr<Responder> m_head_waiter;
  std::deque<std::string> m_chunks;
  std::size_t m_buffered = 0;
  std::shared_ptr<Responder> m_reader;
  bool m_ended = false;
  std::optional<std::string> m_failure;
  bool m_finished = false;
};

}  // namespace vamoli::fw
