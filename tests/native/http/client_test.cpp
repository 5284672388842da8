#include "http/client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "loopback.h"

namespace vamoli::http {
namespace {

using testing::Action;
using testing::LoopbackServer;
using testing::SeenRequest;

std::shared_ptr<Client> make_client(ClientOptions options = {}) {
  options.proxy = options.proxy;
  auto client = Client::create(std::move(options));
  EXPECT_TRUE(client.ok());
  return *client;
}

ClientOptions direct() {
  ClientOptions options;
  options.proxy = ProxyMode::None;
  return options;
}

Request get(std::string url, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  Request request;
  request.url = std::move(url);
  request.timeout = timeout;
  return request;
}

Action respond(int status, std::string body = {}, testing::HeaderList headers = {}) {
  return Action{Action::Respond, status, std::move(headers), std::move(body)};
}

TEST(HttpClient, SortsTransportFailuresWithoutNamingThePeer) {
  testing::TempDir dir;
  auto self_signed = testing::make_self_signed(dir.path);
  LoopbackServer stall([](const SeenRequest&) { return Action{Action::Stall}; });
  LoopbackServer cut([](const SeenRequest&) { return Action{Action::Close}; });
  LoopbackServer reset([](const SeenRequest&) { return Action{Action::Reset}; });
  LoopbackServer tls([](const SeenRequest&) { return respond(200, "ok"); }, &self_signed);
  auto plain = LoopbackServer::greeter("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
  const int closed = testing::closed_port();

  struct Case {
    const char* name;
    std::string url;
    ErrorKind kind;
    const char* text;
    bool sent;  // the server may have seen the request
  };
  const Case cases[] = {
      {"closed port", "http://127.0.0.1:" + std::to_string(closed) + "/x", ErrorKind::Connect, "connection refused", false},
      {"stall", stall.url("/x"), ErrorKind::Timeout, "timed out", true},
      {"cut", cut.url("/x"), ErrorKind::Receive, "connection closed before message completed", true},
      {"reset", reset.url("/x"), ErrorKind::Receive, "connection reset", true},
      {"self-signed", tls.url("/x"), ErrorKind::Certificate, "certificate", false},
      {"tls to plain", "https://127.0.0.1:" + std::to_string(plain->port()) + "/x", ErrorKind::Tls, "tls handshake", false},
      {"bad url", "http://[::1/x", ErrorKind::InvalidUrl, "invalid URL", false},
  };
  auto client = make_client(direct());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the stall needs a short time-out; a loaded machine may take longer than that over a
    // TLS handshake, which must then still fail for its own reason.
    auto timeout = c.kind == ErrorKind::Timeout ? std::chrono::milliseconds(400) : std::chrono::milliseconds(20000);
    auto result = client->perform(get(c.url, timeout));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, c.kind);
    EXPECT_NE(result.error().detail.find(c.text), std::string::npos) << result.error().detail;
    EXPECT_EQ(result.error().status, 0);
    EXPECT_EQ(result.error().request_sent, c.sent);
    EXPECT_EQ(result.error().detail.find("127.0.0.1"), std::string::npos) << result.error().detail;
  }
}

TEST(HttpClient, SendsMethodsBodiesAndHeadersAsGiven) {
  LoopbackServer server([](const SeenRequest& r) {
    return respond(201, r.method + " " + r.body, {{"X-One", "1"}, {"Set-Cookie", "a"}, {"Set-Cookie", "b"}});
  });
  auto client = make_client(direct());

  Request post = get(server.url("/items"));
  post.method = "POST";
  post.body = std::string("a\0b", 3);
  post.headers = {{"Authorization", "Bearer t"}, {"X-Empty", ""}, {"Content-Length", "999"}};
  auto result = client->perform(post);
  ASSERT_TRUE(result.ok()) << result.error().detail;
  EXPECT_EQ(result.response().status, 201);
  EXPECT_EQ(result.response().body, std::string("POST a\0b", 8));
  EXPECT_EQ(result.response().headers,
            (Headers{{"x-one", "1"}, {"set-cookie", "a"}, {"set-cookie", "b"}, {"content-length", "8"}}));
  EXPECT_EQ(result.response().http_version, "1.1");

  std::string streamed(100000, 'z');
  for (std::optional<std::uint64_t> size : {std::optional<std::uint64_t>(streamed.size()), std::optional<std::uint64_t>()}) {
    Request put = get(server.url("/blob"));
    put.method = "PUT";
    std::size_t offset = 0;
    put.body_reader = [&](char* buffer, std::size_t capacity) {
      auto n = std::min(capacity, streamed.size() - offset);
      std::copy_n(streamed.data() + offset, n, buffer);
      offset += n;
      return n;
    };
    put.body_size = size;
    std::uint64_t last_sent = 0;
    put.on_upload = [&](std::uint64_t sent, std::uint64_t) { last_sent = sent; };
    auto answer = client->perform(put);
    ASSERT_TRUE(answer.ok()) << answer.error().detail;
    EXPECT_EQ(answer.response().body, "PUT " + streamed);
    EXPECT_GE(last_sent, streamed.size());
  }

  Request del = get(server.url("/items/1"));
  del.method = "DELETE";
  ASSERT_TRUE(client->perform(del).ok());

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer t");
  EXPECT_EQ(seen[0].header("Content-Length"), "3");  // ours, not the caller's
  EXPECT_EQ(seen[0].header("Content-Type"), "");      // none added for the caller
  EXPECT_EQ(seen[0].header("Expect"), "");
  EXPECT_TRUE(std::any_of(seen[0].headers.begin(), seen[0].headers.end(), [](auto& h) { return h.first == "X-Empty"; }));
  EXPECT_EQ(seen[1].header("Content-Length"), "100000");
  EXPECT_EQ(seen[2].header("Transfer-Encoding"), "chunked");
  EXPECT_EQ(seen[3].method, "DELETE");
  EXPECT_EQ(seen[3].body, "");
}

TEST(HttpClient, RefusesHeadersThatCouldSplitTheRequest) {
  LoopbackServer server([](const SeenRequest&) { return respond(200); });
  auto client = make_client(direct());
  const std::pair<std::string, std::string> bad[] = {
      {"X-A", "v\r\nX-Injected: 1"}, {"X-A", "v\n"}, {"X-A", std::string("v\0w", 3)}, {"X A", "v"}, {"", "v"},
      {"X-A\r\n", "v"}, {"X:A", "v"},
  };
  for (const auto& [name, value] : bad) {
    SCOPED_TRACE(name + "=" + value);
    Request request = get(server.url());
    request.headers = {{name, value}};
    auto result = client->perform(request);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, ErrorKind::InvalidHeader);
  }
  EXPECT_EQ(server.accepted(), 0);
}

TEST(HttpClient, FollowsRedirectsOnlyAsThePolicySays) {
  LoopbackServer other([](const SeenRequest& r) { return respond(200, "other " + r.method); });
  LoopbackServer server([&](const SeenRequest& r) {
    if (r.target == "/away") return respond(302, "moved", {{"Location", other.url("/landed")}});
    if (r.target == "/see-other") return respond(303, {}, {{"Location", "/here"}});
    if (r.target == "/loop") return respond(307, {}, {{"Location", "/loop"}});
    return respond(200, "here " + r.method + " " + r.body);
  });
  auto client = make_client(direct());

  auto unfollowed = client->perform(get(server.url("/away")));
  ASSERT_TRUE(unfollowed.ok());
  EXPECT_EQ(unfollowed.response().status, 302);
  EXPECT_EQ(unfollowed.response().body, "moved");

  Request follow = get(server.url("/away"));
  follow.headers = {{"Authorization", "Bearer secret"}, {"X-Keep", "1"}};
  std::vector<std::string> asked;
  follow.redirect_policy = [&](const std::string& next) {
    asked.push_back(next);
    return true;
  };
  auto followed = client->perform(follow);
  ASSERT_TRUE(followed.ok()) << followed.error().detail;
  EXPECT_EQ(followed.response().body, "other GET");
  EXPECT_EQ(followed.response().url, other.url("/landed"));
  EXPECT_EQ(asked, std::vector<std::string>{other.url("/landed")});
  ASSERT_EQ(other.requests().size(), 1u);
  EXPECT_EQ(other.requests()[0].header("Authorization"), "");  // credentials stay with their origin
  EXPECT_EQ(other.requests()[0].header("X-Keep"), "1");

  Request post = get(server.url("/see-other"));
  post.method = "POST";
  post.body = "data";
  post.redirect_policy = [](const std::string&) { return true; };
  auto see_other = client->perform(post);
  ASSERT_TRUE(see_other.ok());
  EXPECT_EQ(see_other.response().body, "here GET ");

  Request refused = get(server.url("/away"));
  refused.redirect_policy = [](const std::string&) { return false; };
  EXPECT_EQ(client->perform(refused).error().kind, ErrorKind::RedirectRefused);

  Request loop = get(server.url("/loop"));
  loop.redirect_policy = [](const std::string&) { return true; };
  loop.max_redirects = 3;
  EXPECT_EQ(client->perform(loop).error().kind, ErrorKind::TooManyRedirects);
}

TEST(HttpClient, AHopRuleChoosesEachHopsHeadersOrRefusesIt) {
  LoopbackServer other([](const SeenRequest&) { return respond(200, "other"); });
  LoopbackServer server([&](const SeenRequest&) { return respond(302, {}, {{"Location", other.url("/landed")}}); });
  auto client = make_client(direct());

  Request request = get(server.url("/away"));
  request.headers = {{"Authorization", "Bearer secret"}, {"X-Tenant-Id", "7"}};
  request.redirect_hop = [](const std::string&) { return std::optional<Headers>(Headers{{"X-Hop", "2"}}); };
  auto followed = client->perform(request);
  ASSERT_TRUE(followed.ok()) << followed.error().detail;
  EXPECT_EQ(followed.response().status_text, "Status");
  ASSERT_EQ(other.requests().size(), 1u);
  EXPECT_EQ(other.requests()[0].header("X-Hop"), "2");
  EXPECT_EQ(other.requests()[0].header("X-Tenant-Id"), "");
  EXPECT_EQ(other.requests()[0].header("Authorization"), "");

  request.redirect_hop = [](const std::string&) { return std::optional<Headers>(); };
  EXPECT_EQ(client->perform(request).error().kind, ErrorKind::RedirectRefused);
  EXPECT_EQ(other.requests().size(), 1u);  // the refused hop never reached it
}

TEST(HttpClient, StopsAtTheHeadOrWhenTold) {
  LoopbackServer server([](const SeenRequest& r) {
    if (r.target == "/head") return Action{Action::HeadThenStall, 204};
    if (r.target == "/stall") return Action{Action::Stall};
    return respond(200, std::string(300000, 'b'));
  });
  auto client = make_client(direct());

  Request head = get(server.url("/head"), std::chrono::seconds(60));
  head.head_only = true;
  bool told = false;
  head.on_headers = [&](long status, const Headers&) {
    told = status == 204;
    return true;
  };
  auto result = client->perform(head);
  ASSERT_TRUE(result.ok()) << result.error().detail;
  EXPECT_EQ(result.response().status, 204);
  EXPECT_TRUE(told);

  Request streamed = get(server.url("/big"));
  std::size_t chunks = 0;
  streamed.on_body = [&](std::string_view) { return ++chunks < 2; };
  EXPECT_EQ(client->perform(streamed).error().kind, ErrorKind::Aborted);

  std::atomic<bool> cancel{false};
  Request stalled = get(server.url("/stall"), std::chrono::seconds(60));
  stalled.cancel = &cancel;
  std::thread canceller([&] {
    while (server.requests().size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cancel = true;
  });
  EXPECT_EQ(client->perform(stalled).error().kind, ErrorKind::Aborted);
  canceller.join();
}

// In a child process: the stop holds for the rest of the process.
TEST(HttpClientDeathTest, AbortingAllTransfersEndsOneThatWaitsForAnAnswer) {
  EXPECT_EXIT(
      {
        LoopbackServer server([](const SeenRequest&) { return Action{Action::Stall}; });
        auto client = make_client(direct());
        std::thread stopper([&] {
          while (server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          abort_all_transfers();
        });
        auto result = client->perform(get(server.url("/stall"), std::chrono::seconds(600)));
        stopper.join();
        bool later_refused = client->perform(get(server.url("/next"), std::chrono::seconds(600))).error().kind ==
                             ErrorKind::Aborted;
        std::exit(!result.ok() && result.error().kind == ErrorKind::Aborted && later_refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(HttpClient, TrustsAnExtraAuthorityOrAcceptsInvalidCertificatesWhenAsked) {
  testing::TempDir dir;
  auto self_signed = testing::make_self_signed(dir.path);
  LoopbackServer tls([](const SeenRequest&) { return respond(200, "secure"); }, &self_signed);

  auto with_ca = direct();
  with_ca.extra_ca_file = self_signed.cert;
  auto trusted = make_client(with_ca)->perform(get(tls.url()));
  ASSERT_TRUE(trusted.ok()) << trusted.error().detail;
  EXPECT_EQ(trusted.response().body, "secure");

  auto lax = direct();
  lax.certificates = CertificateCheck::AcceptInvalid;
  EXPECT_TRUE(make_client(lax)->perform(get(tls.url())).ok());
  EXPECT_EQ(make_client(direct())->perform(get(tls.url())).error().kind, ErrorKind::Certificate);

  auto missing = direct();
  missing.extra_ca_file = dir.path + "/none.pem";
  EXPECT_FALSE(Client::create(missing).ok());
}

// The *_proxy variables of this process, set for one test and restored after it.
class ProxyEnvironment : public ::testing::Test {
 protected:
  void set(const std::string& proxy) {
    for (const char* name : {"http_proxy", "https_proxy"}) setenv(name, proxy.c_str(), 1);
    setenv("no_proxy", "", 1);
  }
  void TearDown() override {
    for (const char* name : {"http_proxy", "https_proxy", "no_proxy"}) unsetenv(name);
  }
};

TEST_F(ProxyEnvironment, SystemModeGoesThroughTheProxyAndNoneNeverDoes) {
  testing::TempDir dir;
  auto self_signed = testing::make_self_signed(dir.path);
  LoopbackServer tls([](const SeenRequest&) { return respond(200, "tunnelled"); }, &self_signed);
  LoopbackServer plain([](const SeenRequest&) { return respond(200, "direct"); });
  testing::ProxyServer proxy;
  set(proxy.url());

  auto none = make_client(direct())->perform(get(plain.url()));
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none.response().body, "direct");
  EXPECT_EQ(proxy.forwarded() + proxy.connects(), 0);

  ClientOptions system;
  system.extra_ca_file = self_signed.cert;
  auto client = make_client(system);
  auto forwarded = client->perform(get(plain.url()));
  ASSERT_TRUE(forwarded.ok()) << forwarded.error().detail;
  EXPECT_EQ(forwarded.response().body, "via proxy");

  Request secret = get(tls.url("/private"));
  secret.headers = {{"Authorization", "Bearer token-123"}};
  auto tunnelled = client->perform(secret);
  ASSERT_TRUE(tunnelled.ok()) << tunnelled.error().detail;
  EXPECT_EQ(tunnelled.response().body, "tunnelled");
  EXPECT_EQ(proxy.connects(), 1);
  for (const auto& head : proxy.heads()) EXPECT_EQ(head.find("token-123"), std::string::npos) << head;
}

TEST_F(ProxyEnvironment, ProxyFailuresNeverShowItsCredentials) {
  testing::ProxyServer refusing(testing::ProxyServer::Mode::Refuse407);
  LoopbackServer plain([](const SeenRequest&) { return respond(200); });
  const auto closed = std::to_string(testing::closed_port());
  struct Case {
    std::string proxy;
    std::string url;
    ErrorKind kind;
  };
  const Case cases[] = {
      {"http://agent:hunter2@127.0.0.1:" + closed, plain.url(), ErrorKind::ProxyConnect},
      {"http://agent:hunter2@" + refusing.url().substr(7), "https://127.0.0.1:" + std::to_string(plain.port()),
       ErrorKind::ProxyConnect},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proxy);
    set(c.proxy);
    auto result = make_client()->perform(get(c.url));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, c.kind) << result.error().detail;
    EXPECT_EQ(result.error().detail.find("hunter2"), std::string::npos);
    EXPECT_NE(result.error().detail.find("proxy"), std::string::npos) << result.error().detail;
  }
}

TEST(SharedClient, PoolsConnectionsForTenSecondsAndNamesItself) {
  LoopbackServer server([](const SeenRequest& r) { return respond(200, r.header("User-Agent")); });
  std::vector<Client*> seen(8);
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &shared_http_client(true); });
  for (auto& t : threads) t.join();
  for (auto* client : seen) EXPECT_EQ(client, seen.front());
  EXPECT_NE(&shared_http_client(false), seen.front());

  auto& client = shared_http_client(true);
  auto first = client.perform(get(server.url("/a")));
  auto second = client.perform(get(server.url("/b")));
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first.response().body, "VamoliUploader/0.2.20");
  EXPECT_TRUE(second.response().reused_connection);
  EXPECT_EQ(server.accepted(), 1);

  std::this_thread::sleep_for(std::chrono::milliseconds(11000));
  auto later = client.perform(get(server.url("/c")));
  ASSERT_TRUE(later.ok());
  EXPECT_FALSE(later.response().reused_connection);
  EXPECT_EQ(server.accepted(), 2);
}

TEST(SharedClient, LeavesAStallToTheRequestsOwnTimeOut) {
  LoopbackServer server([](const SeenRequest&) { return Action{Action::HeadThenStall, 200}; });
  auto result = shared_http_client(true).perform(get(server.url(), std::chrono::milliseconds(300)));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, ErrorKind::Timeout);
  EXPECT_EQ(result.error().status, 200);
}

TEST(HttpText, EncodesAndChecks) {
  EXPECT_EQ(url_encode("a b/ç~-._"), "a%20b%2F%C3%A7~-._");
  EXPECT_TRUE(is_valid_header_name("X-Tenant-Id"));
  EXPECT_TRUE(is_valid_header_value("text\twith tab and ç"));
  EXPECT_FALSE(is_valid_header_value("a\x7f"));
}

}  // namespace
}  // namespace vamoli::http
