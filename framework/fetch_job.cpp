/*
 * Carries one HTTP exchange between a page and a worker through two queues under one mutex.
 * Request parts come in from the page and leave in read_body; response chunks come in through
 * on_body and leave with the head or through read. Either side may be first: a responder is stored
 * until the worker has something for it, and a head or chunk is stored until the page asks.
 * await_head closes the request body, and read is refused until the head has been answered.
 * Methods ending in _locked expect m_mutex to be held.
 */
#include "framework/fetch_job.h"

#include <glib.h>

#include <charconv>
#include <chrono>
#include <cstring>

#include "framework/fetch_rules.h"

namespace vamoli::fw {

namespace {

constexpr std::string_view kAbortedText = "request aborted";

// Thrown out of read_body: the client's read callback turns it into an abort of the exchange.
struct FetchAborted {};

// Only the lower-case name matches, and the whole value must be a number: "120" gives 120, while
// "12, 12", an empty value or one too large for 64 bits gives nothing, so the size counts as
// unknown.
std::optional<std::uint64_t> content_length(const HttpHeaders& headers) {
  for (const auto& [name, value] : headers) {
    if (name != "content-length") continue;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec == std::errc{} && end == value.data() + value.size()) return n;
    return std::nullopt;
  }
  return std::nullopt;
}

bool has_no_body(std::string_view method, long status) {
  return method == "HEAD" || status == 204 || status == 205 || status == 304;
}

Json head_record(const HttpHead& head) {
  Json headers = Json::array();
  for (const auto& [name, value] : head.headers) headers.push_back(Json::array({name, value}));
  return Json{{"status", head.status}, {"statusText", head.status_text}, {"url", head.url}, {"headers", std::move(headers)}};
}

}  // namespace

// Without a body m_body_ended starts out true, so read_body need not wait for await_head to learn
// that nothing will come.
FetchJob::FetchJob(std::string method, bool has_body, std::function<bool()> page_alive, FetchLimits limits)
    : m_method(std::move(method)), m_page_alive(std::move(page_alive)), m_limits(limits), m_body_ended(!has_body) {}

// --- the page's side -------------------------------------------------------------------------

void FetchJob::add_body_part(std::string bytes, std::shared_ptr<Responder> done) {
  std::lock_guard lock(m_mutex);
  if (!accepts_part_locked(*done)) return;
  // Room is judged before the part is added, so the queue can overshoot by one part. With the
  // default 16 MiB limit and 15 MiB queued, a 4 MiB part is still acknowledged at once; the next
  // one waits until read_body brings m_queued below 16 MiB.
  const bool room = m_queued < m_limits.body_queue;
  m_queued += bytes.size();
  m_parts.push_back(BodyPart{std::move(bytes), nullptr});
  if (room) done->resolve(Json(nullptr));
  else m_part_waiters.push_back(std::move(done));
  m_wake.notify_all();
}

void FetchJob::add_file_part(std::shared_ptr<FileSlice> file, std::shared_ptr<Responder> done, std::string before,
                             std::string after) {
  std::lock_guard lock(m_mutex);
  if (!accepts_part_locked(*done)) return;
  m_queued += before.size() + after.size();
  if (!before.empty()) m_parts.push_back(BodyPart{std::move(before), nullptr});
  m_parts.push_back(BodyPart{{}, std::move(file)});
  if (!after.empty()) m_parts.push_back(BodyPart{std::move(after), nullptr});
  done->resolve(Json(nullptr));
  m_wake.notify_all();
}

void FetchJob::await_head(std::shared_ptr<Responder> answer) {
  std::lock_guard lock(m_mutex);
  // This happens even if the call is rejected below. The worker may be asleep in read_body hoping
  // for another part, so it is woken to see the end.
  m_body_ended = true;
  m_wake.notify_all();
  if (m_finished) return answer->reject(m_failure.value_or(std::string(kAbortedText)));
  if (m_head_waiter || m_head_answered) return answer->reject("the request has already been sent");
  m_head_waiter = std::move(answer);
  // The worker may already be ahead. A head that is not held is answered now; a held one is
  // answered now only if the exchange has ended, with its body unless it failed. Otherwise on_body
  // or on_end answers it later.
  if (m_head) {
    if (!m_head_held) answer_head_locked(false);
    else if (m_ended) answer_head_locked(!m_failure);
  } else if (m_ended) {
    finish_locked(m_failure.value_or(std::string(failure_text(HttpFailure::Other))));
  }
}

void FetchJob::read(std::shared_ptr<Responder> answer) {
  std::lock_guard lock(m_mutex);
  if (m_finished) return answer->reject(std::string(kRequestOverText));
  if (!m_head_answered) return answer->reject("the response has not arrived");
  if (m_reader) return answer->reject("a read is already waiting");
  m_reader = std::move(answer);
  serve_reader_locked();
}

void FetchJob::cancel() {
  // Set before taking the lock, so a reader of cancel_flag sees it without waiting for the mutex.
  // finish_locked then wakes a worker asleep in wait_a_while.
  m_cancelled = true;
  std::lock_guard lock(m_mutex);
  finish_locked(kAbortedText);
}

bool FetchJob::finished() const {
  std::lock_guard lock(m_mutex);
  return m_finished;
}

// --- the worker's side -----------------------------------------------------------------------

std::size_t FetchJob::read_body(char* buffer, std::size_t capacity) {
  std::unique_lock lock(m_mutex);
  for (;;) {
    if (m_cancelled) throw FetchAborted{};
    if (!m_parts.empty() && m_parts.front().file) {
      if (std::size_t n = read_file_part_locked(lock, buffer, capacity)) return n;
      continue;  // an empty slice: the next part, or the end
    }
    if (!m_parts.empty()) {
      auto& part = m_parts.front().bytes;
      std::size_t n = std::min(capacity, part.size() - m_part_offset);
      std::memcpy(buffer, part.data() + m_part_offset, n);
      m_part_offset += n;
      m_queued -= n;
      if (m_part_offset == part.size()) {
        m_parts.pop_front();
        m_part_offset = 0;
      }
      // Once below the limit, all the held-back parts are acknowledged together, not one for each
      // part read.
      if (m_queued < m_limits.body_queue) release_parts_locked();
      return n;
    }
    if (m_body_ended) return 0;
    wait_a_while(lock);
  }
}

bool FetchJob::on_head(HttpHead head) {
  std::lock_guard lock(m_mutex);
  if (m_cancelled) return false;
  // A body known to be small is awaited, so that the page gets head and body in one answer.
  auto length = content_length(head.headers);
  m_head_held = has_no_body(m_method, head.status) || (length && *length <= m_limits.inline_max);
  m_head = head_record(head);
  // With no waiter yet, the record stays in m_head and await_head answers from it.
  if (m_head_waiter && !m_head_held) answer_head_locked(false);
  return true;
}

// The chunk is copied and offered to a waiting read first; only then does the worker block while
// the buffer is full. That pause is what slows the transfer to the page's pace. False tells the
// caller to stop.
bool FetchJob::on_body(std::string_view chunk) {
  std::unique_lock lock(m_mutex);
  if (m_cancelled) return false;
  if (chunk.empty()) return true;
  m_chunks.emplace_back(chunk);
  m_buffered += chunk.size();
  if (m_head_held && m_buffered > m_limits.inline_max) {
    // Decoding made it larger than announced: it goes the ordinary way.
    m_head_held = false;
    if (m_head_waiter) answer_head_locked(false);
  }
  serve_reader_locked();
  while (m_buffered >= m_limits.response_buffer && !m_cancelled) wait_a_while(lock);
  return !m_cancelled;
}

// A failure does not discard chunks that already arrived: the page can still read them, and the
// failure comes after the last one. If the page has not called await_head yet, the outcome is kept
// for it.
void FetchJob::on_end(std::optional<HttpFailure> failure) {
  std::lock_guard lock(m_mutex);
  m_ended = true;
  // The body stopped short on purpose: whatever the server made of it, the request failed.
  if (m_body_failure && !m_cancelled) m_failure = *m_body_failure;
  else if (failure && !m_cancelled) m_failure = std::string(failure_text(*failure));
  release_parts_locked();
  if (m_finished) return;
  if (!m_head) {
    if (m_head_waiter) finish_locked(m_failure.value_or(std::string(failure_text(HttpFailure::Other))));
  } else if (!m_head_answered) {
    if (m_head_waiter) answer_head_locked(m_head_held && !m_failure);
  } else {
    serve_reader_locked();
  }
  m_wake.notify_all();
}

// --- inside the lock -------------------------------------------------------------------------

bool FetchJob::accepts_part_locked(Responder& done) {
  if (m_finished || m_ended) done.reject(std::string(kRequestOverText));
  else if (m_body_ended) done.reject("the request body has already ended");
  else return true;
  return false;
}

// Reads the front part, a file slice, without holding the lock: a slow disk must not hold up the
// page's calls or a cancel. The slice stays open meanwhile even if a cancel drops the queue.
std::size_t FetchJob::read_file_part_locked(std::unique_lock<std::mutex>& lock, char* buffer, std::size_t capacity) {
  auto file = m_parts.front().file;
  Result<std::size_t> n = std::size_t{0};
  if (file->remaining() > 0) {
    lock.unlock();
    n = file->read(buffer, capacity);
    lock.lock();
  }
  // Checked before the read's result, so a cancel during the disk read counts as an abort and not
  // as a file error.
  if (m_cancelled) throw FetchAborted{};
  if (!n) {
    // The exception carries no text, so the reason is kept here for on_end, which prefers it to
    // the transport's own failure.
    m_body_failure = n.error().message;
    throw FetchAborted{};
  }
  // The queue was open to other threads during the disk read, so the front is popped only if it is
  // still this slice.
  if (file->remaining() == 0 && !m_parts.empty() && m_parts.front().file == file) m_parts.pop_front();
  return *n;
}

// Callers loop and test their condition again, as the wait may end by a notification, the timeout
// or for no reason. m_page_alive runs with the mutex held, so it must not call back into this job.
bool FetchJob::wait_a_while(std::unique_lock<std::mutex>& lock) {
  m_wake.wait_for(lock, std::chrono::seconds(1));
  if (!m_cancelled && !m_page_alive()) {
    // The page went away (closed, or another page loaded): nobody will read or send any more.
    m_cancelled = true;
    finish_locked(kAbortedText);
  }
  return !m_cancelled;
}

// Does nothing unless there is both a head and a waiter, and answers only once. A body that is not
// valid UTF-8 stays in m_chunks, and the page fetches it with read.
void FetchJob::answer_head_locked(bool with_body) {
  if (m_head_answered || !m_head_waiter || !m_head) return;
  Json record = *m_head;
  if (with_body) {
    std::string body;
    body.reserve(m_buffered);
    for (const auto& chunk : m_chunks) body += chunk;
    // Text rides as a JSON string only when it is valid UTF-8, so the page gets its exact bytes.
    if (g_utf8_validate_len(body.data(), static_cast<gsize>(body.size()), nullptr)) {
      record["body"] = std::move(body);
      m_chunks.clear();
      m_buffered = 0;
      // The page now has everything, so no read needs to follow.
      m_finished = true;
    }
  }
  m_head_answered = true;
  auto waiter = std::move(m_head_waiter);
  m_head_waiter.reset();
  waiter->resolve(std::move(record));
  if (!m_finished) serve_reader_locked();
}

void FetchJob::serve_reader_locked() {
  if (!m_reader) return;
  if (m_chunks.empty() && !m_ended) return;
  // Reached only when the chunks are used up, so the bytes received before a failure are delivered
  // first.
  if (m_chunks.empty() && m_failure) {
    finish_locked(*m_failure);
    return;
  }
  Json::binary_t bytes;
  // Room for the flag byte, filled in below; the size() - 1 in the loop leaves it out of the
  // read_max count.
  bytes.push_back(0);
  while (!m_chunks.empty() && bytes.size() - 1 < m_limits.read_max) {
    auto& chunk = m_chunks.front();
    // With read_max at 4 MiB, a 5 MiB chunk gives 4 MiB now and leaves 1 MiB at the front for the
    // next read.
    std::size_t take = std::min(chunk.size(), m_limits.read_max - (bytes.size() - 1));
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(take));
    m_buffered -= take;
    if (take == chunk.size()) m_chunks.pop_front();
    else chunk.erase(0, take);
  }
  // If the chunks run out before on_end is called, this piece is marked 0 and a later read gets an
  // empty piece marked 1. After a failure no piece is marked last; the next read rejects instead.
  const bool last = m_chunks.empty() && m_ended && !m_failure;
  bytes[0] = last ? 1 : 0;
  auto reader = std::move(m_reader);
  m_reader.reset();
  if (last) m_finished = true;
  reader->resolve(Json::binary(std::move(bytes)));
  // The worker may be blocked in on_body on a full buffer that now has room.
  m_wake.notify_all();
}

// After the end, parts still queued will never be sent, so they are dropped and their waiters
// rejected.
void FetchJob::release_parts_locked() {
  const bool over = m_ended || m_finished;
  for (auto& waiter : m_part_waiters) {
    if (over) waiter->reject(std::string(kRequestOverText));
    else waiter->resolve(Json(nullptr));
  }
  m_part_waiters.clear();
  if (over) {
    m_parts.clear();
    m_queued = 0;
  }
}

// Settles every stored responder and empties both queues. Calling it again is harmless, as the
// responders are reset and later calls from the page are refused by m_finished.
void FetchJob::finish_locked(std::string_view failure) {
  std::string text(failure);
  if (m_head_waiter) m_head_waiter->reject(text);
  if (m_reader) m_reader->reject(text);
  m_head_waiter.reset();
  m_reader.reset();
  for (auto& waiter : m_part_waiters) waiter->reject(text);
  m_part_waiters.clear();
  m_parts.clear();
  m_queued = 0;
  m_chunks.clear();
  m_buffered = 0;
  m_finished = true;
  m_wake.notify_all();
}

}  // namespace vamoli::fw
