/*
 * Follows a failed request from libcurl's error code to the short kind shown to the user.
 * error_from_curl turns the code, the errno and the proxy's CONNECT status into an error,
 * error_chain lists its causes from the outermost inwards, and classify_failure picks the kind
 * from those texts and two flags. The tests first feed hand-written chains to the last step and
 * then run all three together, so the wording of the chain and the rules that search it must
 * change together. The decoding of response bodies is tested here as well.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "http/errors.h"
#include "netdiag/diagnosis.h"

namespace vamoli::netdiag {
namespace {

// Several rows satisfy more than one rule and so fix the order: "timed out" beats "dns error", and
// both the dns and the tls texts beat the connect flag. Matching ignores case, as "Handshake" and
// "Failed to lookup" show.
TEST(Classify, TakesTheFirstRuleThatMatches) {
  struct Case {
    std::vector<std::string> chain;
    bool timeout;
    // Set when the failure came while connecting. It gives the general kind "conexao" when no text
    // names a closer cause, as in the row with the 407 answer.
    bool connect;
    const char* want;
  };
  const Case cases[] = {
      {{"error sending request", "operation timed out"}, false, false, "timeout"},
      {{"x"}, true, false, "timeout"},
      {{"timed out", "dns error: x"}, false, false, "timeout"},
      {{"dns error", "failed to lookup address information"}, false, true, "dns"},
      {{"Failed to lookup"}, false, false, "dns"},
      {{"TLS handshake failed"}, false, true, "tls"},
      {{"invalid peer certificate"}, false, true, "tls"},
      {{"Handshake"}, false, false, "tls"},
      {{"tcp connect error", "connection refused (os error 111)"}, false, true, "recusada"},
      {{"tcp connect error", "network is unreachable"}, false, true, "sem-rota"},
      {{"No route to host"}, false, true, "sem-rota"},
      {{"connection reset by peer"}, false, false, "conexao-cortada"},
      {{"connection closed before message completed"}, false, false, "conexao-cortada"},
      {{"proxy CONNECT tunnel failed, response 407"}, false, true, "conexao"},
      {{"builder error", "invalid HTTP header name"}, false, false, "outro"},
      {{}, false, false, "outro"},
  };
  for (const auto& c : cases) {
    // Names the failing row by its chain, as the rows have no titles.
    SCOPED_TRACE(join(c.chain, " | "));
    EXPECT_EQ(classify_failure(c.chain, c.timeout, c.connect), c.want);
  }
}

// Each libcurl failure must come out in the kind that names what happened.
TEST(Classify, MapsLibcurlFailuresToTheirKinds) {
  struct Case {
    CURLcode code;
    long os_errno;
    // Status of the proxy's answer to CONNECT, 0 when there was none. It outweighs the bare code:
    // CURLE_RECV_ERROR with 403 is "conexao", while the same code with ECONNRESET is
    // "conexao-cortada".
    long connect_code;
    const char* want;
  };
  // CURLE_COULDNT_CONNECT is split by errno, and one without a rule of its own, such as EACCES,
  // stays "conexao". For CURLE_SSL_CONNECT_ERROR the reset is ignored and the kind remains "tls".
  const Case cases[] = {
      {CURLE_COULDNT_CONNECT, ECONNREFUSED, 0, "recusada"},
      {CURLE_COULDNT_CONNECT, ENETUNREACH, 0, "sem-rota"},
      {CURLE_COULDNT_CONNECT, EHOSTUNREACH, 0, "sem-rota"},
      {CURLE_COULDNT_CONNECT, EACCES, 0, "conexao"},
      {CURLE_COULDNT_CONNECT, 0, 407, "conexao"},
      {CURLE_RECV_ERROR, 0, 403, "conexao"},
      {CURLE_COULDNT_RESOLVE_HOST, 0, 0, "dns"},
      {CURLE_COULDNT_RESOLVE_PROXY, 0, 0, "dns"},
      {CURLE_OPERATION_TIMEDOUT, 0, 0, "timeout"},
      {CURLE_SSL_CONNECT_ERROR, ECONNRESET, 0, "tls"},
      {CURLE_PEER_FAILED_VERIFICATION, 0, 0, "tls"},
      {CURLE_GOT_NOTHING, 0, 0, "conexao-cortada"},
      {CURLE_RECV_ERROR, ECONNRESET, 0, "conexao-cortada"},
      {CURLE_SEND_ERROR, ECONNRESET, 0, "conexao-cortada"},
      {CURLE_PARTIAL_FILE, 0, 0, "conexao-cortada"},
      {CURLE_WEIRD_SERVER_REPLY, 0, 0, "outro"},
      {CURLE_URL_MALFORMAT, 0, 0, "outro"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + "/" + std::to_string(c.os_errno));
    // The host in this message contains the words tls and timeout, so copying the message into the
    // chain could push a row into the wrong kind.
    auto error = http::error_from_curl({c.code, c.os_errno, "Failed to connect to tls.timeout.example port 443", false,
                                        c.connect_code});
    auto chain = error_chain(error);
    EXPECT_EQ(classify_failure(chain, error.kind == http::ErrorKind::Timeout, http::is_connect_failure(error.kind)),
              c.want);
    // libcurl's own buffer (which names the host) never reaches the chain.
    EXPECT_EQ(join(chain, " ").find("example"), std::string::npos);
  }
}

TEST(Classify, KeepsOnlyTheReasonOfACertificateProblem) {
  // Only the part after "SSL certificate problem: " is kept, as the innermost link of the chain.
  // The second message below quotes the host name, which must not come through.
  auto error = http::error_from_curl({CURLE_PEER_FAILED_VERIFICATION, 0, "SSL certificate problem: self-signed certificate"});
  EXPECT_EQ(error_chain(error),
            (std::vector<std::string>{"error sending request", "invalid peer certificate", "self-signed certificate"}));
  auto host = http::error_from_curl(
      {CURLE_PEER_FAILED_VERIFICATION, 0, "SSL: no alternative certificate subject name matches target host name 'api.x'"});
  EXPECT_EQ(join(error_chain(host), " ").find("api.x"), std::string::npos);
}

TEST(BodyText, DecodesUtf8LossilyAndLatin1WhenDeclared) {
  EXPECT_EQ(body_text("ok \xc3\xa7", "application/json"), "ok \xc3\xa7");
  // 0xff cannot occur in UTF-8 and becomes U+FFFD, the bytes EF BF BD. The literals are split
  // because a hex escape would otherwise swallow the b as another digit.
  EXPECT_EQ(body_text("a\xff" "b", ""), "a\xEF\xBF\xBD" "b");
  // 0xe7 is ç in Latin-1 and comes out as the two UTF-8 bytes C3 A7.
  EXPECT_EQ(body_text("\xe7", "text/plain; charset=ISO-8859-1"), "\xc3\xa7");
}

}  // namespace
}  // namespace vamoli::netdiag
