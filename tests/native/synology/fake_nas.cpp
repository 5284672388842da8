/*
 * Talks to the child process over HTTP: the process reports its two ports in its hello message,
 * and one shared client then reaches either listener on the loopback address. Nearly everything
 * goes through control, which sends JSON, throws on anything but a 200 and parses the answer;
 * sign_in builds its own request because the login route takes a form. Script, expiry and state
 * requests go to the HTTP listener, while logs and faults belong to a listener, so reset clears
 * those on both.
 */
#include "fake_nas.h"

#include <stdexcept>

namespace vamoli::synology::testing {

FakeNas& FakeNas::get() {
  // Built on the first call. If the constructor throws, the next call tries again.
  static FakeNas nas;
  return nas;
}

FakeNas::FakeNas() : m_process("synology-server.mjs", "NAS") {
  // m_process is initialised before this body runs, so its hello can be read here. A hello without
  // either port makes at() throw.
  const auto& ready = m_process.hello();
  m_http_port = ready.at("httpPort").get<std::uint16_t>();
  m_https_port = ready.at("httpsPort").get<std::uint16_t>();
  http::ClientOptions options;
  options.proxy = http::ProxyMode::None;
  options.certificates = http::CertificateCheck::AcceptInvalid;  // the fake's own certificate
  auto client = http::Client::create(options);
  if (!client) throw std::runtime_error(client.error().message);
  m_client = *client;
}

Json FakeNas::control(const std::string& method, const std::string& path, const Json& body, Listener l) {
  http::Request request;
  request.method = method;
  request.url = std::string(l == Listener::Http ? "http" : "https") + "://127.0.0.1:" + std::to_string(port(l)) + path;
  // A null body sends neither body nor content type, while an empty object is sent as "{}".
  if (!body.is_null()) {
    request.body = body.dump();
    request.headers.emplace_back("Content-Type", "application/json");
  }
  request.timeout = std::chrono::seconds(30);
  auto result = m_client->perform(request);
  if (!result || result.response().status != 200) throw std::runtime_error("fake NAS control failed: " + path);
  return Json::parse(result.response().body);
}

void FakeNas::reset() {
  control("POST", "/__nas/reset", Json::object());
  for (auto l : {Listener::Http, Listener::Https}) {
    control("DELETE", "/__control/log", nullptr, l);
    control("DELETE", "/__control/faults", nullptr, l);
  }
}

void FakeNas::script(const Json& changes) { control("POST", "/__nas/script", changes); }
void FakeNas::expire_sessions() { control("POST", "/__nas/expire", Json::object()); }
void FakeNas::fault(const Json& fault, Listener l) {
  Json once = fault;
  if (!once.contains("times")) once["times"] = 1;  // the control route keeps a fault without a count forever
  control("POST", "/__control/faults", Json::array({once}), l);
}
Json FakeNas::state() { return control("GET", "/__nas/state", nullptr); }

std::vector<Logged> FakeNas::log(Listener l) {
  std::vector<Logged> out;
  for (const auto& entry : control("GET", "/__control/log", nullptr, l)) {
    Logged logged{entry["method"], entry["path"], {}};
    // Query pairs come before form pairs, each group in the order the log holds it.
    for (const auto* key : {"query", "form"})
      for (const auto& pair : entry[key]) logged.params.emplace_back(pair[0], pair[1]);
    out.push_back(std::move(logged));
  }
  return out;
}

std::string FakeNas::sign_in(Listener l) {
  http::Request request;
  request.method = "POST";
  request.url = std::string(l == Listener::Http ? "http" : "https") + "://127.0.0.1:" + std::to_string(port(l)) +
                "/webapi/auth.cgi";
  request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  request.body = "api=SYNO.API.Auth&version=6&method=login&account=admin&passwd=segredo&session=FileStation&format=sid";
  request.timeout = std::chrono::seconds(30);
  auto result = m_client->perform(request);
  if (!result) throw std::runtime_error("fake NAS sign-in failed");
  auto sid = Json::parse(result.response().body)["data"]["sid"].get<std::string>();
  // Drops the sign-in from the log, so a test that signs in first sees only its own requests.
  control("DELETE", "/__control/log", nullptr, l);
  return sid;
}

}  // namespace vamoli::synology::testing
