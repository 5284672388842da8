/*
 * Takes calls from a page to native handlers by two routes that meet in dispatch: JSON texts
 * through on_message and raw bodies through on_binary_request. Each route checks the page's
 * origin, then builds an InvokeRequest whose responder fixes how the answer travels, over the
 * window's queue or as an HTTP response. dispatch then separates plugin commands, which need a
 * grant, from program commands. The injected script is the page's end: it batches outgoing calls
 * and holds native messages until a sink connects.
 */
#include "framework/bridge.h"

#include <glib.h>

#include <cstdio>

#include "framework/app.h"
#include "framework/asset_server.h"
#include "framework/capability.h"
#include "framework/page_queue.h"
#include "framework/text.h"
#include "framework/windows.h"

namespace vamoli::fw {

namespace {

// Sinks are the page's bridges (its platform layer, a test's probe); messages that come before the
// first one wait for it. Call, channel and listener ids come from one counter per page, so several
// bridges never mistake each other's answers. Only JSON texts cross window.ipc.
constexpr std::string_view kInitScript = R"JS((function () {
  if (window.__VAMOLI__) return;
  var sinks = [];
  var early = [];
  var counter = 0;
  function deliver(message) {
    if (sinks.length === 0) { early.push(message); return; }
    sinks.slice().forEach(function (sink) {
      try { sink(message); } catch (e) { console.error(e); }
    });
  }
  // Calls made in one turn of the page's event loop cross together, in order, as one list: each
  // crossing is a message between processes, and a page that starts several requests at once
  // (or answers a batch of answers with new calls) pays for one.
  var outbox = [];
  function flush() {
    var batch = outbox;
    outbox = [];
    window.ipc.postMessage(batch.length === 1 ? batch[0] : "[" + batch.join(",") + "]");
  }
  function post(message) {
    outbox.push(JSON.stringify(message));
    if (outbox.length === 1) Promise.resolve().then(flush);
  }
  Object.defineProperty(window, "__VAMOLI__", {
    value: Object.freeze({
      label: @LABEL@,
      config: @CONFIG@,
      appOrigin: @ORIGIN@,
      nextId: function () { counter += 1; return counter; },
      post: post,
      deliver: deliver,
      connect: function (sink) {
        sinks.push(sink);
        var waiting = early;
        early = [];
        waiting.forEach(deliver);
        return function () { sinks = sinks.filter(function (s) { return s !== sink; }); };
      }
    })
  });
})();)JS";

// Changes the first occurrence only, which is enough because kInitScript holds each marker once.
// Text without the marker comes back unchanged.
std::string replace_once(std::string text, std::string_view from, std::string_view to) {
  auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Turns the outcome of a call into an HTTP response: 200 with raw bytes or JSON on success, 400
// with the plain message on rejection.
class BinaryResponder final : public Responder {
 public:
  explicit BinaryResponder(webview::SchemeResponder responder) : m_responder(std::move(responder)) {}

 protected:
  void on_resolve(Json value) override {
    if (value.is_binary()) {
      const auto& bytes = value.get_binary();
      return finish(200, "application/octet-stream", std::string(bytes.begin(), bytes.end()));
    }
    // The replace handler substitutes invalid UTF-8 in strings; the default one would throw here
    // and leave the request without this answer.
    finish(200, "application/json", value.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  void on_reject(std::string message) override { finish(400, "text/plain; charset=utf-8", std::move(message)); }

 private:
  void finish(std::uint16_t status, const char* type, std::string body) {
    webview::SchemeResponse response;
    response.status = status;
    // The page's origin differs from the ipc scheme's, so without the allow-origin header it could
    // not read the answer, error texts included.
    response.headers = {{"Content-Type", type}, {"Access-Control-Allow-Origin", std::string(kAppOrigin)}};
    response.body = std::move(body);
    m_responder.respond(std::move(response));
  }
  webview::SchemeResponder m_responder;
};

// ASCII only and independent of the locale: "Content-Type" becomes "content-type", other bytes
// stay as they are.
std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(g_ascii_tolower(c));
  return text;
}

// The command named by the path of ipc://localhost/<command>[?query], and the query.
std::pair<std::string, std::string> command_of(const std::string& url) {
  // The encoded flag keeps the path's escapes, so the unescape below is the only decoding:
  // "/a%2520b" gives "a%20b", not "a b". A URL that does not parse yields an empty command.
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return {};
  char* decoded = g_uri_unescape_string(g_uri_get_path(uri), nullptr);
  const char* query = g_uri_get_query(uri);
  // The query points into uri, so it must be copied before the unref. It stays percent-encoded.
  std::string query_text = query != nullptr ? query : "";
  g_uri_unref(uri);
  std::string path = decoded != nullptr ? decoded : "";
  g_free(decoded);
  return {path.starts_with('/') ? path.substr(1) : path, std::move(query_text)};
}

}  // namespace

std::string bridge_init_script(std::string_view label, std::string_view page_config_json) {
  // Parsing without exceptions marks bad text as discarded; an empty object then takes its place,
  // so the script remains valid. Label, configuration and origin all go in as JSON literals, which
  // brings their quoting and escaping.
  auto config = Json::parse(page_config_json, nullptr, false);
  if (config.is_discarded()) config = Json::object();
  std::string script(kInitScript);
  script = replace_once(std::move(script), "@LABEL@", Json(std::string(label)).dump());
  script = replace_once(std::move(script), "@CONFIG@", config.dump());
  return replace_once(std::move(script), "@ORIGIN@", Json(std::string(kAppOrigin)).dump());
}

void Bridge::on_message(WebviewWindow& window, const webview::IpcRequest& request) {
  // Only the application's own pages may call: a page from anywhere else is ignored.
  if (!is_app_origin(request.uri)) return;
  // Failure here drops the whole text; a bad entry inside a good list costs only that entry, and
  // the loop goes on.
  auto messages = parse_page_messages(request.body);
  if (!messages) {
    std::fprintf(stderr, "vamoli: ignored a malformed message from the page of window %s: %s\n",
                 window.label().c_str(), messages.error().message.c_str());
    return;
  }
  // Copied because the window may be gone after a dispatched call, while the loop still needs the
  // label for lookups and log lines.
  const std::string label = window.label();
  for (auto& message : *messages) {
    if (!message) {
      std::fprintf(stderr, "vamoli: ignored a malformed message from the page of window %s: %s\n", label.c_str(),
                   message.error().message.c_str());
      continue;
    }
    // A call may close its own window: the rest of the list is then no one's.
    WebviewWindow* live = m_app.windows().find(label);
    // Compares addresses only, so window is not touched if it has been closed or its label now
    // belongs to another window.
    if (live != &window) return;
    InvokeRequest call;
    call.command = std::move(message->cmd);
    call.payload = std::move(message->args);
    call.window_label = label;
    // The message's id goes with the answer, which lets the page match it to its call even when
    // answers arrive out of order.
    call.responder = std::make_shared<PageResponder>(window.queue(), Json(message->id));
    call.channels = page_channel_resolver(window.queue());
    call.asset_scope = &m_app.asset_scope();
    dispatch(call);
  }
}

// Each path either answers through responder or hands it to a BinaryResponder, so it is used up
// once.
void Bridge::on_binary_request(WebviewWindow& window, webview::SchemeRequest request,
                               webview::SchemeResponder responder) {
  webview::SchemeResponse refused;
  refused.headers = {{"Access-Control-Allow-Origin", std::string(kAppOrigin)}};
  if (!is_app_origin(window.view().url())) {
    refused.status = 403;
    responder.respond(std::move(refused));
    return;
  }
  // The preflight must be answered before the method check: a 405 would fail it, and the browser
  // would then never send the POST.
  if (request.method == "OPTIONS") {
    refused.status = 204;
    refused.headers.emplace_back("Access-Control-Allow-Methods", "POST");
    refused.headers.emplace_back("Access-Control-Allow-Headers", "*");
    responder.respond(std::move(refused));
    return;
  }
  if (request.method != "POST") {
    refused.status = 405;
    responder.respond(std::move(refused));
    return;
  }
  auto [command, query] = command_of(request.uri);
  BytesPayload payload{std::move(request.body), {}, std::move(query)};
  // Header names ignore case in HTTP; lowering them lets a command look for a single spelling.
  for (auto& [name, value] : request.headers) payload.headers.emplace_back(lower(name), std::move(value));
  InvokeRequest call;
  call.command = std::move(command);
  call.payload = std::move(payload);
  call.window_label = window.label();
  call.responder = std::make_shared<BinaryResponder>(std::move(responder));
  call.channels = page_channel_resolver(window.queue());
  call.asset_scope = &m_app.asset_scope();
  dispatch(call);
}

void Bridge::dispatch(InvokeRequest& request) {
  // Names without the full plugin form, such as "save", go to the program's handler; the grant
  // lists plugin commands only.
  auto plugin_call = parse_plugin_command(request.command);
  if (!plugin_call) {
    route_invoke(m_handler, request);
    return;
  }
  const auto& context = m_app.context();
  Capability capability{context.capability_windows, context.capability_commands};
  // Checked before the lookup, so a command outside the grant gets the refusal text whether or not
  // a plugin has it.
  if (!is_allowed(capability, request.window_label, *plugin_call)) {
    request.responder->reject(not_allowed_text(*plugin_call, request.window_label));
    return;
  }
  for (const auto& plugin : m_plugins) {
    if (plugin.name != plugin_call->plugin) continue;
    // A plugin with the right name but without the command does not end the search; the first one
    // that has it runs, and no other.
    if (auto it = plugin.commands.find(plugin_call->command); it != plugin.commands.end()) {
      // Keeps a share of the responder for the catch below, even if the handler moves the one in
      // request away.
      auto responder = request.responder;
      try {
        it->second(request, m_app);
      } catch (const std::exception& e) {
        responder->reject(e.what());
      }
      return;
    }
  }
  // Reached only by a granted command that no registered plugin provides.
  request.responder->reject(fill("Command {} not found", {request.command}));
}

}  // namespace vamoli::fw
