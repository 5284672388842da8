/*
 * Turns a WebViewError into text for three uses: message() for display, debug() for logs, source()
 * for the underlying cause. Each is chosen by m_kind, which also decides what m_first holds, such
 * as a scheme name or a wrapped error's text. The display texts that embed a value go through
 * fill(), and debug() starts from kind_name().
 */
#include "webview-host/error.h"

#include <initializer_list>
#include <string_view>


namespace vamoli::webview {

namespace {

// Replaces each "{}" of pattern, left to right.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  // Inserted values are not scanned again, so a "{}" inside a scheme name or error text stays as
  // it is. Placeholders beyond the last value stay in the output, and surplus values are dropped.
  std::string out;
  auto next = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.substr(i, 2) == "{}" && next != values.end()) {
      out.append(*next++);
      // Together with the loop's own step this passes both braces: in "IO error: {}" the match is
      // at index 10 and the scan goes on at 12.
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

}  // namespace

// The switch has no default, so compilers can warn when a new Kind lacks a case. The names are
// literals and need no freeing.
const char* kind_name(WebViewError::Kind kind) {
  using K = WebViewError::Kind;
  switch (kind) {
    case K::InitScriptError: return "InitScriptError";
    case K::RpcScriptError: return "RpcScriptError";
    case K::NulError: return "NulError";
    case K::ReceiverError: return "ReceiverError";
    case K::SenderError: return "SenderError";
    case K::MessageSender: return "MessageSender";
    case K::Io: return "Io";
    case K::HttpError: return "HttpError";
    case K::ProxyEndpointCreationFailed: return "ProxyEndpointCreationFailed";
    case K::WindowHandleError: return "WindowHandleError";
    case K::UnsupportedWindowHandle: return "UnsupportedWindowHandle";
    case K::Utf8Error: return "Utf8Error";
    case K::NotMainThread: return "NotMainThread";
    case K::CustomProtocolTaskInvalid: return "CustomProtocolTaskInvalid";
    case K::UrlSchemeRegisterError: return "UrlSchemeRegisterError";
    case K::DuplicateCustomProtocol: return "DuplicateCustomProtocol";
    case K::ContextDuplicateCustomProtocol: return "ContextDuplicateCustomProtocol";
    case K::UrlParse: return "UrlParse";
    case K::DataStoreInUse: return "DataStoreInUse";
  }
  return "?";
}

std::string WebViewError::message() const {
  using K = Kind;
  switch (m_kind) {
    case K::InitScriptError: return "Failed to initialize the script";
    case K::RpcScriptError: return fill("Bad RPC request: {} ((1))", {m_first, m_second});
    // These kinds show the stored text unchanged, without a prefix.
    case K::NulError:
    case K::HttpError:
    case K::WindowHandleError:
    case K::Utf8Error:
    case K::UrlParse: return m_first;
    case K::ReceiverError: return "receiving on a closed channel";
    case K::SenderError: return "sending on a closed channel";
    case K::MessageSender: return "Failed to send the message";
    case K::Io: return fill("IO error: {}", {m_first});
    case K::ProxyEndpointCreationFailed: return "Failed to create proxy endpoint";
    case K::UnsupportedWindowHandle: return "the window handle kind is not supported";
    case K::NotMainThread: return "not on the main thread";
    case K::CustomProtocolTaskInvalid: return "Custom protocol task is invalid.";
    case K::UrlSchemeRegisterError:
      return fill(
          "Failed to register URL scheme: {}, could be due to invalid URL scheme or the scheme is already "
          "registered.",
          {m_first});
    case K::DuplicateCustomProtocol:
      return fill("Duplicate custom protocol '{}' registered on the WebViewBuilder", {m_first});
    case K::ContextDuplicateCustomProtocol:
      return fill("Duplicate custom protocol '{}' registered on the same web context on Linux", {m_first});
    case K::DataStoreInUse: return "data store is currently opened";
  }
  return {};
}

// For Io this is the bare text that message() prefixes with "IO error: ". For HttpError it is
// empty unless the error was built through with_cause().
std::optional<std::string> WebViewError::source() const {
  if (m_kind == Kind::Io) return m_first;
  if (m_kind == Kind::HttpError) return m_cause;
  return std::nullopt;
}

std::string WebViewError::debug() const {
  std::string out = kind_name(m_kind);
  // An empty first value drops the parentheses, except for RpcScriptError, which prints both
  // texts: RpcScriptError("a", "b").
  if (!m_first.empty() || m_kind == Kind::RpcScriptError) {
    out += "(\"" + m_first + "\"";
    if (m_kind == Kind::RpcScriptError) out += ", \"" + m_second + "\"";
    out += ")";
  }
  return out;
}

}  // namespace vamoli::webview
