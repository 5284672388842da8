/*
 * Translates command arguments into calls of the probe, the relay and the matrix, and their
 * results into JSON or an error answer. Defaults for absent time-outs and flags are filled in
 * here.
 */
#include "netdiag/commands.h"

#include "http/client.h"
#include "netdiag/diagnosis.h"
#include "netdiag/matrix.h"
#include "netdiag/relay.h"

namespace vamoli::netdiag {

lib::Answer net_probe(lib::CommandCall& call) {
  // Only an absent time-out becomes 10 s; an explicit 0 is passed on and counts as already
  // expired.
  auto result = probe_once(call.args.str("url"), call.args.opt_uint("timeoutMs").value_or(10'000),
                           call.args.opt_bool("http1Only").value_or(false), call.args.opt_bool("semProxy").value_or(false));
  if (!result) return result.error();
  return to_json(*result);
}

lib::Answer api_fetch(lib::CommandCall& call) {
  RelayRequest request;
  request.method = call.args.str("method");
  request.url = call.args.str("url");
  request.headers = call.args.map("headers");
  request.body = call.args.opt_str("body");
  request.timeout_ms = call.args.opt_uint("timeoutMs").value_or(60'000);
  auto answer = relay(request, http::shared_http_client);
  if (!answer) return answer.error();
  return to_json(*answer);
}

lib::Answer net_matrix(lib::CommandCall& call) {
  // The count stays optional because the matrix treats absent and 0 differently.
  auto rows = run_matrix(call.args.str("url"), call.args.opt_uint("repeticoes"),
                         [](const std::string& url, bool http1_only, bool sem_proxy) {
                           return probe_once(url, 10'000, http1_only, sem_proxy);
                         });
  // An error here means the URL was refused; failed probes are counted inside the rows.
  if (!rows) return rows.error();
  Json out = Json::array();
  for (const auto& row : *rows) out.push_back(to_json(row));
  return out;
}

}  // namespace vamoli::netdiag
