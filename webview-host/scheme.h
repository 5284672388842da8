#pragma once
// Custom URL schemes: the request record a handler receives, the response record it gives back,
// the once-only responder that delivers it to WebKit, and the process-wide registry from webview
// id to that webview's scheme handlers.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using WebKitURISchemeRequest = struct _WebKitURISchemeRequest;

namespace vamoli::webview {

// Header fields in the order they came; one name may appear more than once.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct SchemeRequest {
  std::string method;
  std::string uri;
  HeaderList headers;
  std::string body;  // the whole request body, bytes as sent
};

enum class HttpVersion { Http09, Http10, Http11, Http2, Http3 };
const char* version_text(HttpVersion version);

// A response body streamed from a file instead of held in memory.
struct FileBody {
  std::string path;
  std::uint64_t size = 0;    // bytes sent
  std::uint64_t offset = 0;  // where they start in the file (a ranged answer)
};

struct SchemeResponse {
  std::uint16_t status = 200;
  HttpVersion version = HttpVersion::Http11;
  HeaderList headers;
  std::string body;
  std::optional<FileBody> file;  // when set, the body is this file and `body` is ignored

  std::uint64_t body_size() const { return file ? file->size : body.size(); }
};

// The header fields that go to WebKit: "content-type" (the response's own, when it has one),
// "content-length" (the body's length), then every header under its lower-case name. A value with
// a byte other than a tab or 32..126 is left out; a later value replaces an earlier one under the
// same name, so a handler's own Content-Length wins over the computed one.
HeaderList response_header_fields(const SchemeResponse& response);

// The live scheme tasks of one webview: a task is live while its key maps to the token that its
// responder holds. Thread-safe.
class TaskTokens {
 public:
  std::uint64_t start(std::uintptr_t key);
  void stop(std::uintptr_t key);
  bool is_live(std::uintptr_t key, std::uint64_t token) const;
  void clear();
  std::size_t size() const;

 private:
  mutable std::mutex m_mutex;
  std::map<std::uintptr_t, std::uint64_t> m_tokens;
};

struct SchemeTask;

// Answers one scheme task. Any thread; only the first call counts. The answer reaches WebKit on
// the main thread, and only when the task is still live and its webview still registered.
class SchemeResponder {
 public:
  explicit SchemeResponder(std::shared_ptr<SchemeTask> task) : m_task(std::move(task)) {}
  void respond(SchemeResponse response) const;
  const std::string& uri() const;

 private:
  std::shared_ptr<SchemeTask> m_task;
};

using SchemeHandler =
    std::function<void(const std::string& webview_id, SchemeRequest request, SchemeResponder responder)>;

struct SchemeEntry {
  std::string scheme;
  std::shared_ptr<const SchemeHandler> handler;
};

// The process-wide registry under its reader-writer lock. A webview counts as alive for the
// scheme machinery exactly while its id is in it.
namespace registry {
void store(const std::string& webview_id, std::vector<SchemeEntry> handlers);  // replaces an earlier list
void remove(const std::string& webview_id);
bool contains(const std::string& webview_id);
// The handler at the scheme's position in the webview's list, when there is one.
std::shared_ptr<const SchemeHandler> find(const std::string& webview_id, const std::string& scheme);
}  // namespace registry

// Main thread, from WebKit's scheme callback: builds the request record and calls the handler of
// the requesting webview (or answers 404 when the request cannot be expressed as a record).
void start_scheme_task(WebKitURISchemeRequest* request);

// Answers counted since start, for tests: tasks that reached WebKit and answers dropped because
// the task was no longer live.
struct SchemeStats {
  std::uint64_t answered;
  std::uint64_t dropped;
};
SchemeStats scheme_stats();

}  // namespace vamoli::webview
