/*
 * Sends requests through a relay that first goes straight to the server and, if the transport
 * fails, may try again through the system's proxy. Any HTTP status ends the matter at the first
 * attempt. A second attempt depends on whether the server may already have received the request
 * and whether its method may be repeated. The fixture points the proxy variables at a local proxy
 * whose counters show which path was taken, and the server echoes method and body to show what was
 * sent. When both attempts fail, the two messages are joined into one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>

#include "http/client.h"
#include "loopback.h"
#include "netdiag/relay.h"

namespace vamoli::netdiag {
namespace {

using testing::Action;
using testing::LoopbackServer;
using testing::SeenRequest;

// The system's proxy of this process (libcurl reads the variables on every transfer), set for
// one test and restored after it.
class Relay : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "https_proxy"}) setenv(name, m_proxy.url().c_str(), 1);
    // An empty list exempts no host. One inherited from the environment could name the loopback
    // address and keep the second attempt away from the proxy.
    setenv("no_proxy", "", 1);
  }
  void TearDown() override {
    for (const char* name : {"http_proxy", "https_proxy", "no_proxy"}) unsetenv(name);
  }
  Result<RelayAnswer> fetch(RelayRequest request) { return relay(request, http::shared_http_client); }

  testing::ProxyServer m_proxy;  // answers absolute-form requests itself with "via proxy"
  LoopbackServer m_server{[](const SeenRequest& r) {
    if (r.target == "/cut") return Action{Action::Close};
    if (r.target == "/moved") return Action{Action::Respond, 302, {{"Location", "/items"}}, "moved"};
    if (r.target == "/missing") return Action{Action::Respond, 404, {}, "{\"error\":\"nada\"}"};
    if (r.target == "/latin") return Action{Action::Respond, 200, {{"Content-Type", "text/plain; charset=iso-8859-1"}}, "\xe7"};
    // The echo separates method and body with a blank, so a GET without a body comes back as "GET
    // " with the blank at the end.
    return Action{Action::Respond, 200, {}, r.method + " " + r.body};
  }};
  // Nothing listens on this port, so a connection is refused before a byte of the request is sent.
  const std::string m_closed = "http://127.0.0.1:" + std::to_string(testing::closed_port());
};

TEST_F(Relay, AnswersAnyStatusFromTheDirectAttempt) {
  auto answer = fetch({"GET", m_server.url("/missing"), {{"Accept", "application/json"}}});
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  // headerBytes counts the header as it is written on the wire: 6 for Accept, 16 for
  // application/json and 4 for the colon, blank and line end make 26. The 404 is an answer like
  // any other, so viaProxy stays false.
  EXPECT_EQ(to_json(*answer).dump(), R"({"status":404,"body":"{\"error\":\"nada\"}","viaProxy":false,"headerBytes":26})");
  EXPECT_EQ(m_proxy.forwarded() + m_proxy.connects(), 0);  // a working direct path never sees the proxy

  auto latin = fetch({"GET", m_server.url("/latin")});
  // The server sent the single Latin-1 byte E7; the relay hands the body on as UTF-8.
  EXPECT_EQ(latin->body, "\xc3\xa7");

  auto posted = fetch({"POST", m_server.url("/items"), {{"X-Tenant-Id", "7"}}, "{\"a\":1}"});
  EXPECT_EQ(posted->body, "POST {\"a\":1}");
  const auto seen = m_server.requests().back();
  EXPECT_EQ(seen.header("Content-Type"), "");  // the page supplies its own
  EXPECT_EQ(seen.header("User-Agent"), "VamoliUploader/0.2.20");

  // A method with a blank inside is replaced by GET, as the echo shows.
  EXPECT_EQ(fetch({"GE T", m_server.url("/x")})->body, "GET ");  // not a method token
  auto moved = fetch({"GET", m_server.url("/moved")});
  // The redirect is followed inside the direct attempt, so the caller sees the 200 of /items and
  // not the 302 with its body "moved".
  EXPECT_EQ(moved->status, 200);
  EXPECT_EQ(moved->body, "GET ");
}

TEST_F(Relay, TriesTheSystemProxyAfterATransportFailure) {
  // The refused connection fails the direct attempt, and the proxy answers in place of the closed
  // port.
  auto answer = fetch({"GET", m_closed + "/api/galerias"});
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_TRUE(answer->via_proxy);
  EXPECT_EQ(answer->body, "via proxy");

  // Nothing of a POST reached the server when the connection was refused: it may go again.
  auto refused_post = fetch({"POST", m_closed + "/api/galerias", {}, "{}"});
  ASSERT_TRUE(refused_post.ok());
  EXPECT_TRUE(refused_post->via_proxy);
  // One for the GET and one for the POST: a refused connection lets even a POST go again.
  EXPECT_EQ(m_proxy.forwarded(), 2);
}

// A connection cut after the request went out: only methods that may be repeated go again,
// through the proxy. Any other method (an extension method too) could create a record twice.
TEST_F(Relay, NeverSendsAWriteTwice) {
  struct Case {
    const char* method;
    bool repeated;
  };
  // Running total of the requests the proxy should have seen. It is compared after every method,
  // so a forbidden repeat is caught at once even if the relay reports an error.
  int forwarded = 0;
  // Methods are compared with case, and one that is not known to be repeatable counts as a write,
  // which is why "post" and LOCK stand with POST.
  for (auto [method, repeated] : std::initializer_list<Case>{{"GET", true},
                                                             {"HEAD", true},
                                                             {"OPTIONS", true},
                                                             {"PUT", true},
                                                             {"DELETE", true},
                                                             {"POST", false},
                                                             {"PATCH", false},
                                                             {"post", false},
                                                             {"LOCK", false},
                                                             {"PROPPATCH", false}}) {
    SCOPED_TRACE(method);
    auto cut = fetch({method, m_server.url("/cut"), {}, "{\"nome\":\"Turma\"}"});
    if (repeated) {
      ASSERT_TRUE(cut.ok()) << cut.error().message;
      EXPECT_TRUE(cut->via_proxy);
      ++forwarded;
    } else {
      ASSERT_FALSE(cut.ok());
      // The message holds the direct failure alone. The part about the proxy is missing because no
      // second attempt was made.
      EXPECT_EQ(cut.error().message, "error sending request \u21B3 connection closed before message completed");
    }
    EXPECT_EQ(m_proxy.forwarded(), forwarded);
  }
}

TEST_F(Relay, CombinesBothFailures) {
  struct Case {
    const char* name;
    RelayRequest request;
    std::string want;
  };
  const std::string refused = "error sending request \u21B3 tcp connect error \u21B3 connection refused (os error 111)";
  const std::string bad_header = "builder error \u21B3 invalid HTTP header name";
  // A bad header fails both attempts while the request is being built, so the same text stands on
  // both sides. With both ports closed the second half says "proxy tcp connect error", which tells
  // the two connections apart. The line break in the header value would otherwise start a second
  // header.
  const Case cases[] = {
      {"blank in a header name", {"GET", m_server.url("/x"), {{"X Bad", "1"}}},
       bad_header + " | com proxy do sistema: " + bad_header},
      {"CR in a header value", {"GET", m_server.url("/x"), {{"X-Bad", "a\r\nX-Injected: 1"}}},
       "builder error \u21B3 invalid HTTP header value | com proxy do sistema: builder error \u21B3 invalid HTTP header value"},
      {"both refused", {"GET", m_closed + "/x"},
       refused + " | com proxy do sistema: error sending request \u21B3 proxy tcp connect error \u21B3 connection refused (os error 111)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"http_proxy", "https_proxy"})
      setenv(name, (std::string("http://user:pw-secret@") + m_closed.substr(7)).c_str(), 1);
    auto answer = fetch(c.request);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().message, c.want);
    EXPECT_EQ(answer.error().message.find("pw-secret"), std::string::npos);
  }
  EXPECT_EQ(m_server.accepted(), 0);  // an invalid header never reaches the wire
  // The scheme check comes before both attempts and heeds case, so the message stands alone
  // without a proxy part.
  EXPECT_EQ(fetch({"GET", "ftp://127.0.0.1/x"}).error().message, "URL inválida");
  EXPECT_EQ(fetch({"GET", "HTTP://127.0.0.1/x"}).error().message, "URL inválida");
}

}  // namespace
}  // namespace vamoli::netdiag
