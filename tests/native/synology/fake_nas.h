#pragma once
// The fake FileStation (tests/fakes/synology-server.mjs) as a child process, with its control
// routes: scripting, faults and the request log of each listener.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fake_process.h"
#include "framework/json.h"
#include "http/client.h"

namespace vamoli::synology::testing {

enum class Listener { Http, Https };

// One logged request: its path and its parameters (query or form) in sent order.
struct Logged {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> params;
};

class FakeNas {
 public:
  // Started once per test program; stops when the program ends.
  static FakeNas& get();

  std::uint16_t port(Listener l) const { return l == Listener::Http ? m_http_port : m_https_port; }

  // Back to the default unit, with empty logs and no faults.
  void reset();
  void script(const Json& changes);
  void expire_sessions();
  // A fault of tests/fakes/lib/fake-http.mjs for the next matching request.
  void fault(const Json& fault, Listener l = Listener::Http);
  std::vector<Logged> log(Listener l = Listener::Http);
  Json state();
  // Signs in as admin and answers the session id.
  std::string sign_in(Listener l = Listener::Http);

 private:
  FakeNas();
  Json control(const std::string& method, const std::string& path, const Json& body, Listener l = Listener::Http);

  vamoli::testing::FakeProcess m_process;  // stops the fake when the program ends
  std::uint16_t m_http_port = 0;
  std::uint16_t m_https_port = 0;
  std::shared_ptr<http::Client> m_client;
};

}  // namespace vamoli::synology::testing
