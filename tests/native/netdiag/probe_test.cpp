/*
 * Sends single probes to loopback servers that answer, stall, cut or reset on demand, and checks
 * how each outcome is reported. Once a URL is accepted, probe_once returns a filled ProbeResult
 * even when the request fails; only an unsupported scheme gives an Error instead. The handler
 * picks its behaviour from the start of the path, so each row of the table chooses its failure
 * through its URL. The second test fixes the JSON form of a success and of a failure.
 */
#include <gtest/gtest.h>

#include <regex>

#include "loopback.h"
#include "netdiag/diagnosis.h"

namespace vamoli::netdiag {
namespace {

using testing::Action;
using testing::LoopbackServer;
using testing::SeenRequest;

TEST(Probe, SortsEachOutcomeIntoItsKind) {
  testing::TempDir dir;
  auto self_signed = testing::make_self_signed(dir.path);
  LoopbackServer server([](const SeenRequest& r) {
    if (r.target.starts_with("/down")) return Action{Action::Respond, 503, {}, "maintenance"};
    if (r.target.starts_with("/stall")) return Action{Action::Stall};
    if (r.target.starts_with("/cut")) return Action{Action::Close};
    if (r.target.starts_with("/reset")) return Action{Action::Reset};
    if (r.target.starts_with("/old")) return Action{Action::Respond, 301, {{"Location", "/down"}}};
    // Sends the response head and then holds back the body, which separates a probe that stops at
    // the status from one that reads to the end.
    if (r.target.starts_with("/slow-body")) return Action{Action::HeadThenStall, 200};
    return Action{Action::Respond, 200, {}, "ok"};
  });
  // The certificate is signed by itself and no trusted authority vouches for it, so the handshake
  // fails before any request is answered.
  LoopbackServer tls([](const SeenRequest&) { return Action{Action::Respond, 200}; }, &self_signed);
  // Words of the URL never count: this path names two other kinds.
  const std::string closed = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/tls-timeout";

  struct Case {
    std::string url;
    std::uint64_t timeout_ms;
    bool ok;
    // Empty when no response came. A 503 still has its status, since the server did answer.
    std::optional<std::uint16_t> status;
    const char* kind;
  };
  // A timeout of 0 runs out at once, unlike libcurl's own setting, where 0 means no limit. The 300
  // ms of the stalled row only keep the test short. The last URL lacks the closing bracket of its
  // IPv6 address, yet it passes the scheme check and is reported as a failed probe of kind
  // "outro".
  const Case cases[] = {
      {server.url("/api/health"), 10000, true, 200, "ok"},
      {server.url("/slow-body"), 60000, true, 200, "ok"},  // the body is never waited for
      {server.url("/down"), 10000, false, 503, "http"},
      {server.url("/old"), 10000, false, 503, "http"},  // the redirect is followed
      {closed, 10000, false, std::nullopt, "recusada"},
      {server.url("/stall"), 300, false, std::nullopt, "timeout"},
      {server.url("/api/health"), 0, false, std::nullopt, "timeout"},
      {server.url("/cut"), 10000, false, std::nullopt, "conexao-cortada"},
      {server.url("/reset"), 10000, false, std::nullopt, "conexao-cortada"},
      {tls.url("/api/health"), 10000, false, std::nullopt, "tls"},
      {"http://[::1/x", 10000, false, std::nullopt, "outro"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // The flags ask for no HTTP/1.1 restriction and no proxy, so proxy variables set on the
    // machine cannot change the outcome.
    auto result = probe_once(c.url, c.timeout_ms, false, true);
    // This ok says that the probe could be carried out; result->ok below says whether the server
    // answered with success. For the 503 rows the first is true and the second false.
    ASSERT_TRUE(result.ok()) << result.error().message;
    // The URL reported is the one asked for, even after the redirect from /old to /down.
    EXPECT_EQ(result->url, c.url);
    EXPECT_EQ(result->ok, c.ok);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->kind, c.kind) << join(result->error_chain, " | ");
    // The chain describes transport failures only, so it is empty exactly when there is a status:
    // the kind "http" comes with a code and no causes.
    EXPECT_EQ(result->error_chain.empty(), c.status.has_value());
    for (const auto& text : result->error_chain) EXPECT_EQ(text.find("127.0.0.1"), std::string::npos);
  }
  EXPECT_EQ(probe_once(server.url("/stall"), 300, false, true)->error_chain.front(), "error sending request");
}

TEST(Probe, RefusesOtherSchemesAndWritesItsKeysInOrder) {
  for (const char* url : {"ftp://127.0.0.1/", "HTTPS://127.0.0.1/", "Http://127.0.0.1/", "127.0.0.1", ""}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(probe_once(url, 10000, false, true).error().message, "URL inválida para sondagem");
  }
  LoopbackServer server([](const SeenRequest&) { return Action{Action::Respond, 204}; });
  auto ok = to_json(*probe_once(server.url("/h"), 10000, true, true)).dump();
  // The port and the elapsed time differ from run to run, so a pattern stands in for them while
  // names, order and the other values stay literal. A 204 counts as success just like a 200.
  EXPECT_TRUE(std::regex_match(ok, std::regex(R"(\{"url":"http://127\.0\.0\.1:\d+/h","ok":true,"status":204,"elapsedMs":\d+,"errorChain":\[\],"kind":"ok"\})")))
      << ok;
  // The zero timeout makes the failure certain without a stalling server, and the missing status
  // must be written as null and not left out.
  auto failed = to_json(*probe_once(server.url("/h"), 0, false, true)).dump();
  EXPECT_TRUE(std::regex_match(failed, std::regex(R"(\{"url":"[^"]+","ok":false,"status":null,"elapsedMs":\d+,"errorChain":\["error sending request","operation timed out"\],"kind":"timeout"\})")))
      << failed;
  // The probe sends no user agent of its own.
  EXPECT_EQ(server.requests().front().header("User-Agent"), "");
}

}  // namespace
}  // namespace vamoli::netdiag
