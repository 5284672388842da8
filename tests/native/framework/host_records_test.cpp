/*
 * Checks fixed texts and small records of the webview host by their exact values, with no window
 * or page involved. The records are the header fields made from a scheme response, the tokens that
 * tell a running task from an earlier start of it, and the texts and sources of errors. The tests
 * share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "webview-host/error.h"
#include "webview-host/inner_web_view.h"
#include "webview-host/scheme.h"

namespace vamoli::webview {
namespace {

TEST(IpcScript, IsTheFixedThreeLines) {
  std::string script = kIpcScript;
  EXPECT_EQ(script.size(), 145u);
  // Two line feeds part three lines, so the last line has none after it.
  EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 2);
}

// The result has a fixed order: content-type if there is one, then content-length, then the rest.
// The length is counted from the body unless the handler gave its own, which stands even when it
// disagrees, as 99 does for a body of 3 bytes. A value with a forbidden byte costs the whole
// header, not just that byte. Names are compared in lower case, so Set-Cookie and set-cookie are
// one header and the later value stays.
TEST(ResponseHeaders, OrderFilteringAndLastValueWins) {
  struct Case {
    const char* name;
    HeaderList headers;
    std::string body;
    HeaderList want;
  };
  for (const auto& c : std::vector<Case>{
           {"no content type", {}, "abc", {{"content-length", "3"}}},
           {"type first, names lower-cased",
            {{"X-Trace", "1"}, {"Content-Type", "text/html"}},
            "",
            {{"content-type", "text/html"}, {"content-length", "0"}, {"x-trace", "1"}}},
           {"a handler's own length wins",
            {{"Content-Length", "99"}},
            "abc",
            {{"content-length", "99"}}},
           {"line feed and high bytes are left out, tab is kept",
            {{"x-lf", "a\nb"}, {"x-high", "caf\xc3\xa9"}, {"x-del", "a\x7f"}, {"x-tab", "a\tb"}},
            "",
            {{"content-length", "0"}, {"x-tab", "a\tb"}}},
           {"two values of one name: the last",
            {{"Set-Cookie", "a=1"}, {"set-cookie", "b=2"}},
            "",
            {{"content-length", "0"}, {"set-cookie", "b=2"}}},
       }) {
    SCOPED_TRACE(c.name);
    SchemeResponse response;
    response.headers = c.headers;
    response.body = c.body;
    EXPECT_EQ(response_header_fields(response), c.want);
  }
  // For a file the length is the number stored with it, 1234. The empty body would have given 0.
  SchemeResponse file;
  file.file = FileBody{"/x", 1234};
  EXPECT_EQ(response_header_fields(file), (HeaderList{{"content-length", "1234"}}));
}

// The id alone can't tell two starts of one request apart, so is_live wants the token too. That
// way an answer meant for the first start is not taken for the second.
TEST(TaskTokens, ARestartedTaskInvalidatesTheEarlierToken) {
  TaskTokens tokens;
  auto first = tokens.start(7);
  EXPECT_TRUE(tokens.is_live(7, first));
  auto second = tokens.start(7);  // the same request object, started again
  EXPECT_FALSE(tokens.is_live(7, first));
  EXPECT_TRUE(tokens.is_live(7, second));
  // Takes the id without a token: whichever start is current ends.
  tokens.stop(7);
  EXPECT_FALSE(tokens.is_live(7, second));
}

TEST(WebViewError, DisplayTexts) {
  using K = WebViewError::Kind;
  struct Case {
    WebViewError error;
    const char* want;
  };
  for (const auto& [error, want] : std::vector<Case>{
           {WebViewError(K::InitScriptError), "Failed to initialize the script"},
           {WebViewError(K::RpcScriptError, "a", "b"), "Bad RPC request: a ((1))"},
           {WebViewError(K::NulError, "nul byte found"), "nul byte found"},
           {WebViewError(K::ReceiverError), "receiving on a closed channel"},
           {WebViewError(K::SenderError), "sending on a closed channel"},
           {WebViewError(K::MessageSender), "Failed to send the message"},
           {WebViewError(K::Io, "timed out waiting for cookies response"),
            "IO error: timed out waiting for cookies response"},
           {WebViewError(K::ProxyEndpointCreationFailed), "Failed to create proxy endpoint"},
           {WebViewError(K::UnsupportedWindowHandle), "the window handle kind is not supported"},
           {WebViewError(K::NotMainThread), "not on the main thread"},
           {WebViewError(K::CustomProtocolTaskInvalid), "Custom protocol task is invalid."},
           {WebViewError(K::UrlSchemeRegisterError, "http"),
            "Failed to register URL scheme: http, could be due to invalid URL scheme or the scheme is already "
            "registered."},
           {WebViewError(K::DuplicateCustomProtocol, "asset"),
            "Duplicate custom protocol 'asset' registered on the WebViewBuilder"},
           {WebViewError(K::ContextDuplicateCustomProtocol, "asset"),
            "Duplicate custom protocol 'asset' registered on the same web context on Linux"},
           {WebViewError(K::DataStoreInUse), "data store is currently opened"}}) {
    SCOPED_TRACE(kind_name(error.kind()));
    EXPECT_EQ(error.message(), want);
  }
  // An Io error's detail serves as its source as well. With with_cause the source is the separate
  // cause, and an error made from its kind alone has none.
  EXPECT_EQ(WebViewError(K::Io, "disk").source(), "disk");
  EXPECT_EQ(WebViewError::with_cause(K::HttpError, "bad", "cause").source(), "cause");
  EXPECT_FALSE(WebViewError(K::NotMainThread).source());
}

}  // namespace
}  // namespace vamoli::webview
