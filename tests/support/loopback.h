#pragma once
// Loopback servers for the native HTTP tests: an HTTP/1.1 server (plain or TLS) whose answer to
// each request is scripted, and a forward proxy that tunnels CONNECT and counts what it saw.
// They listen on 127.0.0.1 only, on a port of the system's choosing.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vamoli::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct SeenRequest {
  std::string method;
  std::string target;
  HeaderList headers;  // names as sent
  std::string body;
  int connection = 0;  // 1 for the first accepted connection, and so on

  std::string header(std::string_view name) const;  // case-insensitive; "" when absent
};

struct Action {
  enum Kind {
    Respond,     // the status, headers and body below (Content-Length added)
    Stall,       // read the request, then never answer
    Close,       // read the request, then close the connection
    Reset,       // read the request, then reset the connection (RST)
    HeadThenStall,  // send the head with a long Content-Length, then nothing more
  };
  Kind kind = Respond;
  int status = 200;
  HeaderList headers;
  std::string body;
};

struct TlsFiles {
  std::string cert;
  std::string key;
};

// A self-signed certificate for 127.0.0.1 and localhost, made with the openssl program in dir.
TlsFiles make_self_signed(const std::string& dir);
// A fresh temporary folder, removed by the caller's TempDir.
struct TempDir {
  TempDir();
  ~TempDir();
  std::string path;
};

class LoopbackServer {
 public:
  using Handler = std::function<Action(const SeenRequest&)>;
  // Starts listening at once; the handler runs on the connection's thread.
  explicit LoopbackServer(Handler handler, const TlsFiles* tls = nullptr);
  // A server that writes these bytes as soon as it accepts, then closes (a peer that does not
  // speak what the client expects).
  static std::unique_ptr<LoopbackServer> greeter(std::string bytes);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return m_port; }
  std::string url(std::string_view path = "/") const;
  int accepted() const { return m_accepted.load(); }
  std::vector<SeenRequest> requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  std::string m_greeting;
  int m_port = 0;
  std::atomic<int> m_accepted{0};
  friend struct Impl;
};

class ProxyServer {
 public:
  enum class Mode { Tunnel, Refuse407 };
  // Tunnel: CONNECT to a 127.0.0.1 port is tunnelled; an absolute-form request is answered by the
  // proxy itself with 200 and the body "via proxy".
  explicit ProxyServer(Mode mode = Mode::Tunnel);
  ~ProxyServer();
  ProxyServer(const ProxyServer&) = delete;
  ProxyServer& operator=(const ProxyServer&) = delete;

  std::string url() const;  // "http://127.0.0.1:port"
  int connects() const { return m_connects.load(); }
  int forwarded() const { return m_forwarded.load(); }
  // Every request head the proxy itself read (CONNECT lines and absolute-form requests).
  std::vector<std::string> heads() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  std::atomic<int> m_connects{0};
  std::atomic<int> m_forwarded{0};
  friend struct Impl;
};

// A port on 127.0.0.1 that was free a moment ago and has no listener now.
int closed_port();

}  // namespace vamoli::testing
