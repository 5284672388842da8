#pragma once
// The webview host's error type. Its variants and display texts are fixed: the framework shows
// them as they stand.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vamoli::webview {

class WebViewError {
 public:
  enum class Kind {
    InitScriptError,
    RpcScriptError,
    NulError,
    ReceiverError,
    SenderError,
    MessageSender,
    Io,
    HttpError,
    ProxyEndpointCreationFailed,
    WindowHandleError,
    UnsupportedWindowHandle,
    Utf8Error,
    NotMainThread,
    CustomProtocolTaskInvalid,
    UrlSchemeRegisterError,
    DuplicateCustomProtocol,
    ContextDuplicateCustomProtocol,
    UrlParse,
    DataStoreInUse,
  };

  // A variant without values.
  explicit WebViewError(Kind kind) : m_kind(kind) {}
  // A variant with values: the wrapped error's text, the scheme name, or the two texts of
  // RpcScriptError (first and second).
  WebViewError(Kind kind, std::string first, std::string second = {})
      : m_kind(kind), m_first(std::move(first)), m_second(std::move(second)) {}
  // HttpError with the cause that the wrapped error has.
  static WebViewError with_cause(Kind kind, std::string text, std::optional<std::string> cause) {
    WebViewError error(kind, std::move(text));
    error.m_cause = std::move(cause);
    return error;
  }

  Kind kind() const { return m_kind; }
  // The display text.
  std::string message() const;
  // The standard cause: the wrapped I/O error for Io, the wrapped error's own cause for
  // HttpError, nothing otherwise.
  std::optional<std::string> source() const;
  // The variant's name and its values, for logs.
  std::string debug() const;

 private:
  Kind m_kind;
  std::string m_first;
  std::string m_second;
  std::optional<std::string> m_cause;
};

const char* kind_name(WebViewError::Kind kind);

// A value or a WebViewError.
template <class T>
class [[nodiscard]] HostResult {
 public:
  HostResult(T value) : m_v(std::in_place_index<0>, std::move(value)) {}          // NOLINT
  HostResult(WebViewError error) : m_v(std::in_place_index<1>, std::move(error)) {}  // NOLINT
  bool ok() const noexcept { return m_v.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }
  T& value() & { return std::get<0>(m_v); }
  T&& value() && { return std::get<0>(std::move(m_v)); }
  T* operator->() { return &value(); }
  const WebViewError& error() const { return std::get<1>(m_v); }

 private:
  std::variant<T, WebViewError> m_v;
};

}  // namespace vamoli::webview
