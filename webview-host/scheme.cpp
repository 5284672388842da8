/*
 * Carries a custom-scheme request from WebKit to the webview's handler and brings the handler's
 * answer back. On the main thread a request is given a token, checked, turned into a plain record
 * and passed on together with a responder. The responder may answer later from another thread; its
 * answer hops back to the main thread, where it is delivered only if the webview is still
 * registered and the token is still the current one for that request. Bodies go out as a stream,
 * either from memory or from a file read ahead in blocks. The handler registry and the token maps
 * are shared between threads and each is guarded by its own lock.
 */
#include "webview-host/scheme.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <shared_mutex>
#include <unordered_map>

#include "webview-host/main_thread.h"
#include "webview-host/view_state.h"

namespace vamoli::webview {

// State of one request, shared by every copy of its responder and by the queued answer, so it
// lives until the last of them is gone.
struct SchemeTask {
  std::string webview_id;
  WebKitURISchemeRequest* request;  // one reference of ours
  std::shared_ptr<TaskTokens> tokens;
  std::uintptr_t key;
  // Compared with the current entry for key; a mismatch means the address now belongs to a newer
  // request or the task was stopped.
  std::uint64_t token;
  std::string uri;
  // Set by the first answer; an exchange on it decides between threads that answer at the same
  // time.
  std::atomic<bool> used{false};

  SchemeTask(std::string id, WebKitURISchemeRequest* r, std::shared_ptr<TaskTokens> t, std::uint64_t tok)
      : webview_id(std::move(id)),
        request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))),
        tokens(std::move(t)),
        key(reinterpret_cast<std::uintptr_t>(r)),
        token(tok),
        uri(webkit_uri_scheme_request_get_uri(r)) {}

  ~SchemeTask() {
    // WebKit objects are released on the main thread, like every other WebKit call.
    auto* r = request;
    // Captures the bare pointer and not this, because the task's memory may be gone when the main
    // thread runs the release.
    run_on_main([r] { g_object_unref(r); });
  }
};

namespace {

// Also counts the 404 answers and the bodies that could not be opened, since those reach WebKit
// too.
std::atomic<std::uint64_t> answered_count{0};
std::atomic<std::uint64_t> dropped_count{0};
// One sequence for all webviews, so no two tasks share a token even when their requests had the
// same address.
std::atomic<std::uint64_t> next_token{1};

struct Registry {
  std::shared_mutex mutex;
  std::unordered_map<std::string, std::vector<SchemeEntry>> handlers;
};

// The local static is built on first use, and C++ makes that safe when several threads arrive at
// once.
Registry& the_registry() {
  static Registry registry;
  return registry;
}

// The characters HTTP permits in a method or header name: ASCII letters and digits plus the listed
// signs.
bool is_tchar(unsigned char c) {
  return g_ascii_isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text)
    if (!is_tchar(c)) return false;
  return true;
}

// Bytes a request's header value may hold: anything but control characters other than tab.
bool is_request_value(std::string_view text) {
  for (unsigned char c : text)
    if ((c < 32 && c != '\t') || c == 127) return false;
  return true;
}

// Bytes a response header value keeps: tab and visible ASCII.
bool is_visible_value(std::string_view text) {
  for (unsigned char c : text)
    if (c != '\t' && (c < 32 || c > 126)) return false;
  return true;
}

// Changes ASCII letters only, whatever the locale, so header names compare the same everywhere.
std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(g_ascii_tolower(c));
  return out;
}

// Blocks the calling thread until the body is complete; a request without a body gives an empty
// string.
std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return body;
  char buffer[64 * 1024];
  for (;;) {
    // A read error ends the body where it stands.
    gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) break;
    body.append(buffer, static_cast<std::size_t>(n));
  }
  g_input_stream_close(stream, nullptr, nullptr);
  g_object_unref(stream);
  return body;
}

// Replaces the value where the name already stands, so the field keeps its position; only a new
// name goes to the end. Names are compared exactly, so callers pass them in lower case.
void set(HeaderList& fields, std::string name, std::string value) {
  for (auto& [n, v] : fields) {
    if (n == name) {
      v = std::move(value);
      return;
    }
  }
  fields.emplace_back(std::move(name), std::move(value));
}

}  // namespace

// A file body of exactly its announced length. A file that ends before that (it shrank while it
// was served) fails the stream, and with it the load, instead of ending a body shorter than its
// Content-Length and Content-Range as if it were whole.
//
// WebKit reads a body in small pieces, each finished on the main loop. The file is read ahead in
// large blocks on a worker thread, and the pieces are then handed out of memory without leaving
// the main loop, so a streamed file costs one thread round trip per block rather than per piece.
struct FileBodyStream {
  // Must stay the first member: GObject treats a pointer to this struct as a pointer to its
  // parent.
  GInputStream parent;
  GInputStream* file;
  guint64 left;      // bytes of the body not yet read from the file
  char* block;       // read ahead, kFileBlock bytes
  gsize block_size;  // bytes in block
  gsize block_at;    // bytes of block already handed out
};
struct FileBodyStreamClass {
  GInputStreamClass parent_class;
};
// Declares the init and class_init functions at this namespace level, which is why they are
// defined below outside the unnamed namespace.
G_DEFINE_TYPE(FileBodyStream, file_body_stream, G_TYPE_INPUT_STREAM)

namespace {

constexpr gsize kFileBlock = 1 << 20;

// Hands out what the block still holds; 0 when it is spent.
gsize take_from_block(FileBodyStream* self, void* buffer, gsize count) {
  const gsize n = std::min(count, self->block_size - self->block_at);
  std::memcpy(buffer, self->block + self->block_at, n);
  self->block_at += n;
  return n;
}

// Reads the next block of the body from the file (blocking): its size, 0 at the body's end, or -1.
gssize fill_block(FileBodyStream* self, GCancellable* cancellable, GError** error) {
  self->block_size = self->block_at = 0;
  if (self->left == 0) return 0;
  if (self->block == nullptr) self->block = static_cast<char*>(g_malloc(kFileBlock));
  const gsize want = static_cast<gsize>(std::min<guint64>(kFileBlock, self->left));
  gsize got = 0;
  // A single read may return less than asked, so reads are gathered until the block is full.
  while (got < want) {
    const gssize n = g_input_stream_read(self->file, self->block + got, want - got, cancellable, error);
    if (n < 0) return -1;
    // If the file ends after some bytes, those are still handed out; left stays above zero, so the
    // next call reads nothing and reports the error below.
    if (n == 0) break;
    got += static_cast<gsize>(n);
  }
  if (got == 0) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, "the file ended before its announced length");
    return -1;
  }
  self->left -= got;
  self->block_size = got;
  return static_cast<gssize>(got);
}

// May return less than count, as it never joins two blocks: with 100 bytes left in the block, a
// request for 4096 gets 100 and the following read fetches a new block.
gssize file_body_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  auto* self = reinterpret_cast<FileBodyStream*>(stream);
  if (count == 0) return 0;
  // Also true before the first read, when both are 0.
  if (self->block_at == self->block_size) {
    const gssize filled = fill_block(self, cancellable, error);
    if (filled <= 0) return filled;
  }
  return static_cast<gssize>(take_from_block(self, buffer, count));
}

// The arguments of one asynchronous read; the buffer belongs to the caller and must stay valid
// until the read finishes.
struct PendingRead {
  void* buffer;
  gsize count;
};

// Calls file_body_read directly, because g_input_stream_read would refuse while this asynchronous
// read is marked pending. That same mark keeps a second read from starting, so the worker can
// change the block fields without a lock.
void file_body_read_in_thread(GTask* task, gpointer source, gpointer data, GCancellable* cancellable) {
  auto* pending = static_cast<PendingRead*>(data);
  GError* error = nullptr;
  const gssize n = file_body_read(G_INPUT_STREAM(source), pending->buffer, pending->count, cancellable, &error);
  // The task takes ownership of the error.
  if (n < 0) g_task_return_error(task, error);
  else g_task_return_int(task, n);
}

void file_body_read_async(GInputStream* stream, void* buffer, gsize count, int priority, GCancellable* cancellable,
                          GAsyncReadyCallback callback, gpointer user_data) {
  auto* self = reinterpret_cast<FileBodyStream*>(stream);
  GTask* task = g_task_new(stream, cancellable, callback, user_data);
  g_task_set_priority(task, priority);
  if (self->block_at < self->block_size || count == 0) {
    // From memory: answered from the main loop, with no thread in between.
    g_task_return_int(task, static_cast<gssize>(take_from_block(self, buffer, count)));
  } else {
    g_task_set_task_data(task, new PendingRead{buffer, count}, +[](gpointer p) { delete static_cast<PendingRead*>(p); });
    g_task_run_in_thread(task, file_body_read_in_thread);
  }
  // Drops only our own reference; GTask keeps itself alive until its callback has run.
  g_object_unref(task);
}

gssize file_body_read_finish(GInputStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_int(G_TASK(result), error);
}

gboolean file_body_close(GInputStream* stream, GCancellable* cancellable, GError** error) {
  return g_input_stream_close(reinterpret_cast<FileBodyStream*>(stream)->file, cancellable, error);
}

// The file is released here and not earlier, because GInputStream closes an open stream during
// dispose, and file_body_close still needs the file then.
void file_body_finalize(GObject* object) {
  auto* self = reinterpret_cast<FileBodyStream*>(object);
  g_free(self->block);
  g_object_unref(self->file);
  G_OBJECT_CLASS(file_body_stream_parent_class)->finalize(object);
}

}  // namespace

// Nothing to set: GObject hands over zeroed memory, so there is no block yet and both counters are
// 0. open_body fills in file and left.
void file_body_stream_init(FileBodyStream*) {}

void file_body_stream_class_init(FileBodyStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = file_body_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = file_body_read;
  G_INPUT_STREAM_CLASS(klass)->read_async = file_body_read_async;
  G_INPUT_STREAM_CLASS(klass)->read_finish = file_body_read_finish;
  G_INPUT_STREAM_CLASS(klass)->close_fn = file_body_close;
}

namespace {

// Returns a stream the caller owns, or null when the file cannot be opened or positioned. An
// in-memory body is moved out of the response, which is left without it.
GInputStream* open_body(SchemeResponse& response) {
  if (response.file) {
    GFile* file = g_file_new_for_path(response.file->path.c_str());
    GFileInputStream* in = g_file_read(file, nullptr, nullptr);
    g_object_unref(file);
    if (in != nullptr && response.file->offset > 0 &&
        !g_seekable_seek(G_SEEKABLE(in), static_cast<goffset>(response.file->offset), G_SEEK_SET, nullptr, nullptr)) {
      g_object_unref(in);
      return nullptr;
    }
    if (in == nullptr) return nullptr;
    auto* body = static_cast<FileBodyStream*>(g_object_new(file_body_stream_get_type(), nullptr));
    // Passes our reference to the body stream, which releases it in finalize.
    body->file = G_INPUT_STREAM(in);
    body->left = response.file->size;
    return G_INPUT_STREAM(body);
  }
  // The string moves to the heap and the bytes point into it without a copy; it is deleted when
  // the last user of the bytes lets go.
  auto* owned = new std::string(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             +[](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* in = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  return in;
}

// Main thread: the WebKit calls of one answer.
void finish(SchemeTask& task, HeaderList fields, SchemeResponse response) {
  // Checked here and not when the answer is queued, because the webview can be removed or the task
  // stopped in between.
  if (!registry::contains(task.webview_id) || !task.tokens->is_live(task.key, task.token)) {
    ++dropped_count;
    return;
  }
  // Must be taken before open_body, which empties an in-memory body.
  auto size = static_cast<gint64>(response.body_size());
  GInputStream* stream = open_body(response);
  if (stream == nullptr) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "the response body cannot be read");
    webkit_uri_scheme_request_finish_error(task.request, error);
    g_error_free(error);
  } else {
    WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_status(answer, response.status, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : fields) {
      if (name == "content-type") webkit_uri_scheme_response_set_content_type(answer, value.c_str());
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(task.request, answer);
    g_object_unref(answer);
    g_object_unref(stream);
  }
  // Reached after a failed body as well: the request has had its answer, so its key is no longer
  // live.
  task.tokens->stop(task.key);
  ++answered_count;
}

}  // namespace

const char* version_text(HttpVersion version) {
  switch (version) {
    case HttpVersion::Http09: return "HTTP/0.9";
    case HttpVersion::Http10: return "HTTP/1.0";
    case HttpVersion::Http11: return "HTTP/1.1";
    case HttpVersion::Http2: return "HTTP/2.0";
    case HttpVersion::Http3: return "HTTP/3.0";
  }
  return "HTTP/1.1";
}

// Headers X-A: 1, Content-Type: text/html and x-a: 2 with a 5-byte body give content-type:
// text/html, content-length: 5, x-a: 2. The first loop only fixes the place of content-type at the
// front; if several are usable, the second loop leaves the last one's value there.
HeaderList response_header_fields(const SchemeResponse& response) {
  HeaderList fields;
  for (const auto& [name, value] : response.headers) {
    if (lower(name) == "content-type" && is_visible_value(value)) {
      fields.emplace_back("content-type", value);
      break;
    }
  }
  fields.emplace_back("content-length", std::to_string(response.body_size()));
  for (const auto& [name, value] : response.headers)
    if (is_visible_value(value)) set(fields, lower(name), value);
  return fields;
}

// Overwrites an entry left under the same key. If an unanswered request held token 7 and a new one
// at that address gets 9, a late answer carrying 7 is no longer live.
std::uint64_t TaskTokens::start(std::uintptr_t key) {
  std::lock_guard lock(m_mutex);
  auto token = next_token++;
  m_tokens[key] = token;
  return token;
}

void TaskTokens::stop(std::uintptr_t key) {
  std::lock_guard lock(m_mutex);
  m_tokens.erase(key);
}

bool TaskTokens::is_live(std::uintptr_t key, std::uint64_t token) const {
  std::lock_guard lock(m_mutex);
  auto it = m_tokens.find(key);
  return it != m_tokens.end() && it->second == token;
}

// Makes every outstanding task of the webview stale at once; their answers are then counted as
// dropped.
void TaskTokens::clear() {
  std::lock_guard lock(m_mutex);
  m_tokens.clear();
}

std::size_t TaskTokens::size() const {
  std::lock_guard lock(m_mutex);
  return m_tokens.size();
}

// Copies of a responder share one task, so the first call on any copy wins and later ones do
// nothing. The fields are worked out on the calling thread, before the response is moved into the
// closure.
void SchemeResponder::respond(SchemeResponse response) const {
  if (m_task->used.exchange(true)) return;
  auto fields = response_header_fields(response);
  run_on_main([task = m_task, fields = std::move(fields), response = std::move(response)]() mutable {
    finish(*task, std::move(fields), std::move(response));
  });
}

const std::string& SchemeResponder::uri() const { return m_task->uri; }

namespace registry {

void store(const std::string& webview_id, std::vector<SchemeEntry> handlers) {
  // Declared before the lock so that it is destroyed after it: destroying a handler can run
  // foreign code, which would deadlock if it came back to the registry.
  std::vector<SchemeEntry> earlier;  // dropped after the lock is released
  auto& r = the_registry();
  std::unique_lock lock(r.mutex);
  auto& slot = r.handlers[webview_id];
  earlier.swap(slot);
  slot = std::move(handlers);
}

void remove(const std::string& webview_id) {
  std::vector<SchemeEntry> earlier;
  auto& r = the_registry();
  std::unique_lock lock(r.mutex);
  auto it = r.handlers.find(webview_id);
  if (it == r.handlers.end()) return;
  earlier.swap(it->second);
  r.handlers.erase(it);
}

bool contains(const std::string& webview_id) {
  auto& r = the_registry();
  std::shared_lock lock(r.mutex);
  return r.handlers.contains(webview_id);
}

// The shared pointer keeps the handler usable after the lock is released, even if the webview is
// removed while it runs. With duplicate schemes the first entry wins.
std::shared_ptr<const SchemeHandler> find(const std::string& webview_id, const std::string& scheme) {
  auto& r = the_registry();
  std::shared_lock lock(r.mutex);
  auto it = r.handlers.find(webview_id);
  if (it == r.handlers.end()) return nullptr;
  for (const auto& entry : it->second)
    if (entry.scheme == scheme) return entry.handler;
  return nullptr;
}

}  // namespace registry

void start_scheme_task(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  ViewState* state = view != nullptr ? view_state(view) : nullptr;
  if (state == nullptr) return;  // not a webview of ours: no answer
  auto handler = registry::find(state->id, webkit_uri_scheme_request_get_scheme(request));
  if (!handler) return;  // the webview is being destroyed

  auto key = reinterpret_cast<std::uintptr_t>(request);
  auto task = std::make_shared<SchemeTask>(state->id, request, state->tokens, state->tokens->start(key));
  SchemeRequest record;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  record.method = method != nullptr ? method : "GET";
  record.uri = task->uri;
  // One failed check rejects the whole request; the header loop below can only turn this false,
  // never back to true.
  bool valid = g_uri_is_valid(record.uri.c_str(), G_URI_FLAGS_NONE, nullptr) && is_token(record.method);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      valid = valid && is_token(name) && is_request_value(value);
      record.headers.emplace_back(name, value);
    }
  }
  if (!valid) {
    // Answered at once with no header fields; the handler never sees it.
    task->used = true;
    SchemeResponse not_found;
    not_found.status = 404;
    // Goes straight to finish, as this is already the main thread; that also skips the computed
    // content-length.
    finish(*task, {}, std::move(not_found));
    return;
  }
  // Read only once the request is accepted, so a rejected one never waits for its body.
  record.body = read_body(request);
  (*handler)(state->id, std::move(record), SchemeResponder(task));
}

// The two counters are read one after the other, so answers arriving meanwhile may show in one and
// not the other.
SchemeStats scheme_stats() { return {answered_count.load(), dropped_count.load()}; }

}  // namespace vamoli::webview
