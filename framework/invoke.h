#pragma once
// One command call from a page (or from the developer tool), as the framework hands it to the
// program's dispatcher.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "framework/channel.h"
#include "framework/json.h"

namespace vamoli::fw {

class AssetScope;

// Answers a call exactly once; later answers are ignored. Any thread.
class Responder {
 public:
  virtual ~Responder() = default;
  void resolve(Json value) {
    if (!m_answered.exchange(true)) on_resolve(std::move(value));
  }
  void reject(std::string message) {
    if (!m_answered.exchange(true)) on_reject(std::move(message));
  }

 protected:
  virtual void on_resolve(Json value) = 0;
  virtual void on_reject(std::string message) = 0;

 private:
  std::atomic<bool> m_answered{false};
};

// The page sends JSON; a raw-bytes payload (the bridge's binary form) carries no keys, only the
// bytes, the request headers the page sent with them (names in lower case) and the query of the
// command's URL (as sent, without the "?"). An answer to it may be a binary JSON value
// (Json::binary), which reaches the page as those raw bytes.
struct BytesPayload {
  std::string bytes;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string query;
};

struct InvokeRequest {
  std::string command;
  std::variant<Json, BytesPayload> payload;
  // Label of the calling window; empty when the caller is not a webview of a window.
  std::optional<std::string> window_label;
  std::shared_ptr<Responder> responder;
  ChannelResolver channels;
  AssetScope* asset_scope = nullptr;
};

// Returns false when it does not handle the command; the framework then rejects the call with
// "Command {} not found".
using InvokeHandler = std::function<bool(InvokeRequest&)>;

// The framework's routing of a program command: the handler, or the not-found answer.
void route_invoke(const InvokeHandler& handler, InvokeRequest& request);

}  // namespace vamoli::fw
