#include "framework/plugins/http.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

#include "framework/fetch_job.h"
#include "framework/fetch_rules.h"
#include "framework/file_slice.h"
#include "framework/hop_trace.h"
#include "framework/runtime.h"
#include "framework/text.h"
#include "framework/url_scope.h"
#include "framework/windows.h"

namespace vamoli::fw::plugins {

namespace {

using JobKey = std::pair<std::string, std::uint64_t>;  // window label, the page's request id

// The live requests of every window.
class FetchRegistry {
 public:
  bool add(const JobKey& key, std::shared_ptr<FetchJob> job) {
    std::lock_guard lock(m_mutex);
    return m_jobs.emplace(key, std::move(job)).second;
  }

  std::shared_ptr<FetchJob> find(const JobKey& key) {
    std::lock_guard lock(m_mutex);
    auto it = m_jobs.find(key);
    return it != m_jobs.end() ? it->second : nullptr;
  }

  std::shared_ptr<FetchJob> take(const JobKey& key) {
    std::lock_guard lock(m_mutex);
    auto it = m_jobs.find(key);
    if (it == m_jobs.end()) return nullptr;
    auto job = std::move(it->second);
    m_jobs.erase(it);
    return job;
  }

  void drop_if_finished(const JobKey& key, const std::shared_ptr<FetchJob>& job) {
    if (!job->finished()) return;
    std::lock_guard lock(m_mutex);
    if (auto it = m_jobs.find(key); it != m_jobs.end() && it->second == job) m_jobs.erase(it);
  }

  // Requests of pages that are gone: nobody will read or stop them any more. Their ids may come
  // back with the next page, which numbers its requests from the start again.
  void sweep() {
    std::vector<std::shared_ptr<FetchJob>> gone;
    {
      std::lock_guard lock(m_mutex);
      for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        if (it->second->page_alive()) {
          ++it;
          continue;
        }
        gone.push_back(std::move(it->second));
        it = m_jobs.erase(it);
      }
    }
    for (auto& job : gone) job->cancel();
  }

 private:
  std::mutex m_mutex;
  std::map<JobKey, std::shared_ptr<FetchJob>> m_jobs;
};

struct HttpState {
  HttpTransport transport;
  FetchRegistry registry;
};

Error bad_arg(const InvokeRequest& request, std::string_view key, std::string_view why) {
  return Error{fill("invalid args `{}` for command `{}`: {}", {key, request.command, why})};
}

const Json* json_args(const InvokeRequest& request) { return std::get_if<Json>(&request.payload); }

// The request id of a call: "rid" in the JSON arguments, or "rid=N" in the query of the binary form.
Result<std::uint64_t> rid_of(const InvokeRequest& request) {
  if (const Json* args = json_args(request)) {
    auto it = args->find("rid");
    if (it == args->end() || !it->is_number_unsigned()) return bad_arg(request, "rid", "expected a request id");
    return it->get<std::uint64_t>();
  }
  const auto& query = std::get<BytesPayload>(request.payload).query;
  std::string_view text = query;
  if (!text.starts_with("rid=")) return bad_arg(request, "rid", "expected a request id");
  text.remove_prefix(4);
  text = text.substr(0, text.find('&'));
  std::uint64_t rid = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rid);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size())
    return bad_arg(request, "rid", "expected a request id");
  return rid;
}

Result<JobKey> key_of(const InvokeRequest& request) {
  auto rid = rid_of(request);
  if (!rid) return Error{rid.error()};
  return JobKey{request.window_label.value_or(""), *rid};
}

// A page that is alive while its window lives and shows the same page as when it asked.
std::function<bool()> page_liveness(AppHandle& app, const std::string& label) {
  WebviewWindow* window = app.windows().find(label);
  if (window == nullptr) return [] { return false; };
  std::weak_ptr<PageQueue> queue = window->queue();
  return [queue, page = window->queue()->page()] {
    auto live = queue.lock();
    return live && !live->closed() && live->page() == page;
  };
}

struct FetchArgs {
  std::uint64_t rid = 0;
  std::string method;
  std::string url;
  HttpHeaders headers;
  bool has_body = false;
  std::optional<std::uint64_t> body_size;
};

Result<FetchArgs> read_fetch_args(const InvokeRequest& request, const AppContext& context) {
  const Json* args = json_args(request);
  if (args == nullptr) return Error{"fetch takes JSON arguments"};
  FetchArgs out;
  auto rid = rid_of(request);
  if (!rid) return Error{rid.error()};
  out.rid = *rid;
  auto method = args->value("method", Json("GET"));
  if (!method.is_string()) return bad_arg(request, "method", "expected a string");
  auto checked = outgoing_method(method.get<std::string>());
  if (!checked) return Error{checked.error()};
  out.method = std::move(*checked);
  auto url = args->find("url");
  if (url == args->end() || !url->is_string()) return bad_arg(request, "url", "expected a string");
  out.url = url->get<std::string>();
  // Refused before any connection is made; the text names no URL (it may carry a signature).
  if (!url_in_scope(context.http_scope, out.url)) return Error{std::string(kOffScopeText)};
  auto headers = outgoing_headers(args->value("headers", Json(nullptr)));
  if (!headers) return Error{headers.error()};
  out.headers = std::move(*headers);
  auto body = args->value("body", Json(false));
  if (!body.is_boolean()) return bad_arg(request, "body", "expected a boolean");
  out.has_body = body.get<bool>();
  if (auto size = args->find("bodySize"); size != args->end() && !size->is_null()) {
    if (!size->is_number_unsigned()) return bad_arg(request, "bodySize", "expected a byte count");
    out.body_size = size->get<std::uint64_t>();
  }
  return out;
}

void run_exchange(HttpState& state, const AppContext& context, JobKey key, FetchArgs args,
                  std::shared_ptr<FetchJob> job) {
  hop_mark("worker", key.second);
  HttpExchange exchange;
  exchange.method = args.method;
  exchange.url = args.url;
  exchange.headers = args.headers;
  exchange.has_body = args.has_body;
  exchange.body_size = args.body_size;
  exchange.read_body = [job](char* buffer, std::size_t capacity) { return job->read_body(buffer, capacity); };
  exchange.redirect = [scope = context.http_scope, first = args.url, current = args.headers](
                          const std::string& next_url) mutable -> std::optional<HttpHeaders> {
    auto headers = redirect_hop_headers(scope, first, next_url, current);
    if (headers) current = *headers;
    return headers;
  };
  exchange.on_head = [job, rid = key.second](HttpHead head) {
    hop_mark("head", rid);
    return job->on_head(std::move(head));
  };
  exchange.on_body = [job](std::string_view chunk) { return job->on_body(chunk); };
  exchange.cancel = job->cancel_flag();

  std::optional<HttpFailure> failure = HttpFailure::Other;
  try {
    failure = state.transport(exchange);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[http] an exchange failed: %s\n", e.what());
  }
  hop_mark("done", key.second);
  job->on_end(failure);
  hop_mark("posted", key.second);
  state.registry.drop_if_finished(key, job);
}

void fetch(const std::shared_ptr<HttpState>& state, InvokeRequest& request, AppHandle& app) {
  auto args = read_fetch_args(request, app.context());
  if (!args) return request.responder->reject(args.error().message);
  hop_mark("main", args->rid);
  if (!state->transport) return request.responder->reject("the HTTP client is not available");
  JobKey key{request.window_label.value_or(""), args->rid};
  state->registry.sweep();
  auto job = std::make_shared<FetchJob>(args->method, args->has_body, page_liveness(app, key.first));
  if (!state->registry.add(key, job)) return request.responder->reject("request id already in use");
  // Without a body there is nothing to wait for: the answer is the head, one round trip in all.
  if (args->has_body) request.responder->resolve(Json(nullptr));
  else job->await_head(request.responder);
  // The exchange blocks its thread (the client is synchronous) for as long as the body streams.
  worker_pool().submit([state, &context = app.context(), key, args = std::move(*args), job]() mutable {
    run_exchange(*state, context, std::move(key), std::move(args), std::move(job));
  });
}

// fetch_send: a part of the body in the binary form; the end of the body and the head in the JSON form.
void send(HttpState& state, InvokeRequest& request) {
  auto key = key_of(request);
  if (!key) return request.responder->reject(key.error().message);
  auto job = state.registry.find(*key);
  if (!job) return request.responder->reject("request not found");
  hop_mark(std::holds_alternative<BytesPayload>(request.payload) ? "part" : "end", key->second);
  if (auto* bytes = std::get_if<BytesPayload>(&request.payload)) {
    job->add_body_part(std::move(bytes->bytes), request.responder);
  } else {
    job->await_head(request.responder);
  }
  state.registry.drop_if_finished(*key, job);
}

struct FileArgs {
  std::string path;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::string before;  // text sent right before the file's bytes, and right after them
  std::string after;
  bool end = false;  // the file (with its text) is the rest of the body
};

Result<FileArgs> read_file_args(const InvokeRequest& request) {
  const Json* args = json_args(request);
  if (args == nullptr) return Error{"fetch_send_file takes JSON arguments"};
  FileArgs out;
  auto path = args->find("path");
  if (path == args->end() || !path->is_string()) return bad_arg(request, "path", "expected a string");
  out.path = path->get<std::string>();
  if (auto offset = args->find("offset"); offset != args->end() && !offset->is_null()) {
    if (!offset->is_number_unsigned()) return bad_arg(request, "offset", "expected a byte count");
    out.offset = offset->get<std::uint64_t>();
  }
  auto length = args->find("length");
  if (length == args->end() || !length->is_number_unsigned()) return bad_arg(request, "length", "expected a byte count");
  out.length = length->get<std::uint64_t>();
  for (auto [key, text] : {std::pair{"before", &out.before}, std::pair{"after", &out.after}}) {
    auto it = args->find(key);
    if (it == args->end() || it->is_null()) continue;
    if (!it->is_string()) return bad_arg(request, key, "expected a string");
    *text = it->get<std::string>();
  }
  auto end = args->value("end", Json(false));
  if (!end.is_boolean()) return bad_arg(request, "end", "expected a boolean");
  out.end = end.get<bool>();
  return out;
}

// Takes the answer to a part that rides in a call which answers something else: only a refusal
// of the part is kept.
class PartOutcome final : public Responder {
 public:
  std::optional<std::string> refused;

 protected:
  void on_resolve(Json) override {}
  void on_reject(std::string message) override { refused = std::move(message); }
};

// fetch_send_file: a part of the body that the worker reads from a local file on the asset scope,
// with the text around it. Nothing is queued unless the file can be opened as announced. With
// "end", the part ends the body and the call answers as fetch_send does (the head), so that a
// body of a file and its text takes one round trip; a part refused then answers {refused: why}
// and leaves the request as it was, body not ended, for the page to stop.
void send_file(HttpState& state, InvokeRequest& request) {
  auto key = key_of(request);
  if (!key) return request.responder->reject(key.error().message);
  auto args = read_file_args(request);
  if (!args) return request.responder->reject(args.error().message);
  auto job = state.registry.find(*key);
  if (!job) return request.responder->reject("request not found");
  if (request.asset_scope == nullptr) return request.responder->reject(std::string(kPathNotAllowedText));
  hop_mark("file", key->second);
  auto file = FileSlice::open(*request.asset_scope, args->path, args->offset, args->length);
  if (!file) {
    if (args->end) return request.responder->resolve(Json{{"refused", file.error().message}});
    return request.responder->reject(file.error().message);
  }
  if (!args->end) {
    job->add_file_part(std::move(*file), request.responder, std::move(args->before), std::move(args->after));
    return state.registry.drop_if_finished(*key, job);
  }
  auto part = std::make_shared<PartOutcome>();
  job->add_file_part(std::move(*file), part, std::move(args->before), std::move(args->after));
  // A request that no longer takes a body says why with its head, as fetch_send would.
  if (part->refused && *part->refused != kRequestOverText)
    return request.responder->resolve(Json{{"refused", *part->refused}});
  hop_mark("end", key->second);
  job->await_head(request.responder);
  state.registry.drop_if_finished(*key, job);
}

void read_body(HttpState& state, InvokeRequest& request) {
  // Bytes travel only over the binary road: on the JSON road they would become a list of numbers.
  if (json_args(request) != nullptr) return request.responder->reject("fetch_read_body answers over the binary channel");
  auto key = key_of(request);
  if (!key) return request.responder->reject(key.error().message);
  auto job = state.registry.find(*key);
  if (!job) return request.responder->reject("request not found");
  job->read(request.responder);
  state.registry.drop_if_finished(*key, job);
}

void cancel(HttpState& state, InvokeRequest& request) {
  auto key = key_of(request);
  if (!key) return request.responder->reject(key.error().message);
  // Stopping a request that has already ended is not an error.
  if (auto job = state.registry.take(*key)) job->cancel();
  request.responder->resolve(Json(nullptr));
}

}  // namespace

Plugin http(HttpTransport transport) {
  // Shared by the commands and the exchanges still running; it lives as long as the process.
  auto state = std::make_shared<HttpState>();
  state->transport = std::move(transport);
  Plugin plugin{"http", {}};
  plugin.commands["fetch"] = [state](InvokeRequest& r, AppHandle& app) { fetch(state, r, app); };
  plugin.commands["fetch_send"] = [state](InvokeRequest& r, AppHandle&) { send(*state, r); };
  plugin.commands["fetch_send_file"] = [state](InvokeRequest& r, AppHandle&) { send_file(*state, r); };
  plugin.commands["fetch_read_body"] = [state](InvokeRequest& r, AppHandle&) { read_body(*state, r); };
  plugin.commands["fetch_cancel"] = [state](InvokeRequest& r, AppHandle&) { cancel(*state, r); };
  plugin.commands["fetch_cancel_body"] = [state](InvokeRequest& r, AppHandle&) { cancel(*state, r); };
  return plugin;
}

}  // namespace vamoli::fw::plugins
