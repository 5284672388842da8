#include "loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace vamoli::testing {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char first.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

int listen_loopback(int* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  // The port stays 0, which makes the system pick a free one at bind; getsockname then tells
  // which.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0)
    throw std::runtime_error("bind/listen");
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return fd;
}

// A stop flag that poll() can wait on next to a socket.
struct Waker {
  int fds[2] = {-1, -1};
  Waker() {
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  }
  ~Waker() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  // The byte is never read back, so the pipe stays readable and one call wakes every thread that
  // polls it, now or later.
  void wake() { [[maybe_unused]] auto n = ::write(fds[1], "x", 1); }
  // Waits until fd is readable (true) or the waker fired (false).
  bool wait_readable(int fd) const {
    pollfd p[2] = {{fd, POLLIN, 0}, {fds[0], POLLIN, 0}};
    for (;;) {
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      // Checked before the socket, so a stop wins even while a client keeps sending.
      if (p[1].revents) return false;
      // Hang-ups and errors count as readable too; the read that follows then reports them.
      if (p[0].revents) return true;
    }
  }
};

// One accepted connection, plain or TLS.
class Conn {
 public:
  Conn(int fd, SSL_CTX* ctx, const Waker& waker) : m_fd(fd), m_waker(waker) {
    if (ctx != nullptr) {
      m_ssl = SSL_new(ctx);
      SSL_set_fd(m_ssl, fd);
      // The handshake runs on the connection's own thread. If it fails, reads return 0, so
      // read_request() gives up and the connection closes.
      if (SSL_accept(m_ssl) != 1) m_broken = true;
    }
  }
  ~Conn() {
    // SSL_set_fd does not hand over the descriptor, so it is closed separately, after the SSL
    // object that uses it.
    if (m_ssl != nullptr) SSL_free(m_ssl);
    ::close(m_fd);
  }
  int fd() const { return m_fd; }
  bool broken() const { return m_broken; }

  // Up to n bytes; 0 at the end, on an error or when the server stops.
  std::size_t read_some(char* buffer, std::size_t n) {
    if (m_broken) return 0;
    // OpenSSL may hold decrypted bytes that poll cannot see. If a 1000-byte record is read 256
    // bytes at a time, 744 remain after the first read while the socket may be silent, and waiting
    // on it could block for good.
    if (m_ssl == nullptr || SSL_pending(m_ssl) == 0)
      if (!m_waker.wait_readable(m_fd)) return 0;
    if (m_ssl != nullptr) {
      int got = SSL_read(m_ssl, buffer, static_cast<int>(n));
      return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    auto got = ::recv(m_fd, buffer, n, 0);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
  // Loops because one send may take only part of the data. MSG_NOSIGNAL turns a write to a closed
  // peer into an error instead of a signal that ends the test program.
  bool write_all(std::string_view data) {
    while (!data.empty()) {
      long sent = m_ssl != nullptr ? SSL_write(m_ssl, data.data(), static_cast<int>(data.size()))
                                   : ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }
  // Reads until the buffer holds marker; false at the end.
  bool fill_until(std::string& buffer, std::string_view marker) {
    char chunk[16384];
    // The search comes before the read, so a request that is already buffered is served without
    // waiting for the socket.
    while (buffer.find(marker) == std::string::npos) {
      auto n = read_some(chunk, sizeof chunk);
      if (n == 0) return false;
      buffer.append(chunk, n);
    }
    return true;
  }
  // Makes the buffer at least size bytes long. It may end up longer, so callers cut off what they
  // need and leave the rest for the next step.
  bool fill_to(std::string& buffer, std::size_t size) {
    char chunk[16384];
    while (buffer.size() < size) {
      auto n = read_some(chunk, sizeof chunk);
      if (n == 0) return false;
      buffer.append(chunk, n);
    }
    return true;
  }

 private:
  int m_fd;
  const Waker& m_waker;
  SSL* m_ssl = nullptr;
  bool m_broken = false;
};

// Parses one request head (and reads its body) from the connection; false at the end.
bool read_request(Conn& conn, std::string& buffer, SeenRequest& out) {
  if (!conn.fill_until(buffer, "\r\n\r\n")) return false;
  auto head_end = buffer.find("\r\n\r\n");
  std::string head = buffer.substr(0, head_end);
  // What stays in the buffer is the start of the body or even the next request, so the caller must
  // pass the same buffer again for the same connection.
  buffer.erase(0, head_end + 4);
  auto line_end = head.find("\r\n");
  std::string first = head.substr(0, line_end);
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target starts at 4 and is 6 - 3 - 1 =
  // 2 characters long.
  auto sp1 = first.find(' ');
  auto sp2 = first.find(' ', sp1 + 1);
  out.method = first.substr(0, sp1);
  out.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
  std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    auto end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    auto line = head.substr(pos, end - pos);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
      auto value = line.substr(colon + 1);
      // For a value made only of spaces the search gives npos, and the erase then empties it.
      value.erase(0, value.find_first_not_of(' '));
      out.headers.emplace_back(line.substr(0, colon), value);
    }
    pos = end + 2;
  }
  // Content-Length takes precedence over chunked encoding. With neither, the body stays empty and
  // nothing more is read.
  if (auto length = out.header("content-length"); !length.empty()) {
    auto size = std::stoull(length);
    if (!conn.fill_to(buffer, size)) return false;
    out.body = buffer.substr(0, size);
    buffer.erase(0, size);
  } else if (lower(out.header("transfer-encoding")) == "chunked") {
    for (;;) {
      if (!conn.fill_until(buffer, "\r\n")) return false;
      auto end = buffer.find("\r\n");
      // The size is hexadecimal, so "1a" means 26 bytes, and parsing stops at the first other
      // character. The 2 added below covers the line end after the data; for the last chunk, of
      // size 0, it takes the closing blank line.
      auto size = std::stoull(buffer.substr(0, end), nullptr, 16);
      buffer.erase(0, end + 2);
      if (!conn.fill_to(buffer, size + 2)) return false;
      out.body += buffer.substr(0, size);
      buffer.erase(0, size + 2);
      if (size == 0) break;
    }
  }
  return true;
}

std::string response_text(const Action& action) {
  std::string text = "HTTP/1.1 " + std::to_string(action.status) + " Status\r\n";
  for (const auto& [name, value] : action.headers) text += name + ": " + value + "\r\n";
  // The connection stays open after a reply, so the client needs the exact length to know where
  // the body ends.
  text += "Content-Length: " + std::to_string(action.body.size()) + "\r\n\r\n";
  return text + action.body;
}

// Only sets the option. The reset goes out when Conn's destructor closes the descriptor.
void reset_connection(int fd) {
  linger hard{1, 0};  // closing with a zero linger sends RST
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

// Accept loop and per-connection threads shared by both servers.
struct Listener {
  Waker waker;
  int fd = -1;
  int port = 0;
  std::thread accept_thread;
  std::mutex mutex;
  std::vector<std::thread> threads;

  // The port is known when this returns, because listening starts here and only the accepting
  // moves to the thread.
  void start(std::function<void(int)> on_connection) {
    fd = listen_loopback(&port);
    accept_thread = std::thread([this, on_connection = std::move(on_connection)] {
      while (waker.wait_readable(fd)) {
        int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard lock(mutex);
        // Threads that have finished stay in the list until stop() joins them.
        threads.emplace_back(on_connection, client);
      }
    });
  }
  // The order matters. The accept thread is joined first, so no connection thread can be added
  // after the list is taken. The listening descriptor is closed last, because the accept loop
  // polls it.
  void stop() {
    waker.wake();
    if (accept_thread.joinable()) accept_thread.join();
    std::vector<std::thread> all;
    {
      std::lock_guard lock(mutex);
      all.swap(threads);
    }
    for (auto& t : all) t.join();
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string SeenRequest::header(std::string_view name) const {
  // The first header with a matching name wins when a name is repeated.
  for (const auto& [key, value] : headers)
    if (lower(key) == lower(name)) return value;
  return {};
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vamoli-test-XXXXXX").string();
  // mkdtemp writes the real name over the X characters in place, so pattern holds the folder's
  // path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code form keeps the destructor from throwing when the folder cannot be removed.
  std::filesystem::remove_all(path, ignored);
}

TlsFiles make_self_signed(const std::string& dir) {
  TlsFiles files{dir + "/self.pem", dir + "/self.key"};
  // The address is listed as an IP entry because clients that verify an address look for it there,
  // not among the DNS names. -nodes leaves the key unencrypted, so the server can load it without
  // a passphrase.
  std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                        "-addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
                        files.key + "' -out '" + files.cert + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
  return files;
}

int closed_port() {
  int port = 0;
  int fd = listen_loopback(&port);
  ::close(fd);
  // Another process may take the port at any time after the close, so use it soon.
  return port;
}

struct LoopbackServer::Impl {
  LoopbackServer& owner;
  Handler handler;
  SSL_CTX* ctx = nullptr;
  Listener listener;
  // Guards seen, which connection threads extend while a test may be calling requests().
  mutable std::mutex mutex;
  std::vector<SeenRequest> seen;

  void serve(int fd) {
    const int number = ++owner.m_accepted;
    if (!owner.m_greeting.empty()) {
      ::send(fd, owner.m_greeting.data(), owner.m_greeting.size(), MSG_NOSIGNAL);
      ::shutdown(fd, SHUT_WR);
      char sink[4096];
      // Drains what the client sends before closing. Closing with unread input can cause a reset,
      // which may cost the client the greeting it has not read yet.
      while (listener.waker.wait_readable(fd) && ::recv(fd, sink, sizeof sink, 0) > 0) {}
      ::close(fd);
      return;
    }
    Conn conn(fd, ctx, listener.waker);
    // Lives outside the loop so that bytes read past one request are still there for the next.
    std::string buffer;
    for (;;) {
      SeenRequest request;
      request.connection = number;
      if (!read_request(conn, buffer, request)) return;
      {
        std::lock_guard lock(mutex);
        seen.push_back(request);
      }
      // Called without the lock, so a handler may call requests() itself. Handlers of different
      // connections can run at the same time and must guard what they share.
      Action action = handler(request);
      switch (action.kind) {
        case Action::Respond:
          if (!conn.write_all(response_text(action))) return;
          break;
        case Action::Stall: {
          char sink[256];
          // Discards input until the client gives up or the server stops; without the waker a
          // patient client would block the destructor.
          while (conn.read_some(sink, sizeof sink) > 0) {}
          return;
        }
        case Action::Close: return;
        case Action::Reset: reset_connection(conn.fd()); return;
        case Action::HeadThenStall: {
          // The client gets a complete head that promises a million bytes, so it waits in the
          // middle of a body.
          conn.write_all("HTTP/1.1 " + std::to_string(action.status) + " Status\r\nContent-Length: 1000000\r\n\r\n");
          char sink[256];
          while (conn.read_some(sink, sizeof sink) > 0) {}
          return;
        }
      }
    }
  }
};

LoopbackServer::LoopbackServer(Handler handler, const TlsFiles* tls)
    : m_impl(std::make_unique<Impl>(*this, std::move(handler))) {
  if (tls != nullptr) {
    m_impl->ctx = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_chain_file(m_impl->ctx, tls->cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_impl->ctx, tls->key.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("TLS files");
  }
  // Starts only after the TLS context is complete, because connection threads read it without a
  // lock. They hold a plain pointer to Impl, which stays valid because the destructor joins them
  // first.
  m_impl->listener.start([impl = m_impl.get()](int fd) { impl->serve(fd); });
  m_port = m_impl->listener.port;
}

std::unique_ptr<LoopbackServer> LoopbackServer::greeter(std::string bytes) {
  auto server = std::make_unique<LoopbackServer>([](const SeenRequest&) { return Action{Action::Close}; });
  server->m_greeting = std::move(bytes);  // read by the connection threads only after accept
  return server;
}

LoopbackServer::~LoopbackServer() {
  // Must come before the context is freed, as connection threads may still be creating SSL objects
  // from it.
  m_impl->listener.stop();
  if (m_impl->ctx != nullptr) SSL_CTX_free(m_impl->ctx);
}

std::string LoopbackServer::url(std::string_view path) const {
  return std::string(m_impl->ctx != nullptr ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) +
         std::string(path);
}

std::vector<SeenRequest> LoopbackServer::requests() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->seen;
}

struct ProxyServer::Impl {
  ProxyServer& owner;
  Mode mode;
  Listener listener;
  mutable std::mutex mutex;
  std::vector<std::string> heads;

  // Copies bytes both ways until either side closes or the proxy stops.
  void relay(int a, int b) {
    char chunk[16384];
    // The two sockets are entries 0 and 1, so the other side of i is 1 - i. The third entry is the
    // stop signal.
    pollfd p[3] = {{a, POLLIN, 0}, {b, POLLIN, 0}, {listener.waker.fds[0], POLLIN, 0}};
    for (;;) {
      if (::poll(p, 3, -1) < 0 || p[2].revents) return;
      for (int i = 0; i < 2; ++i) {
        if (!p[i].revents) continue;
        auto n = ::recv(p[i].fd, chunk, sizeof chunk, 0);
        // The end of either direction ends the whole tunnel, and a short send counts as a failure.
        if (n <= 0 || ::send(p[1 - i].fd, chunk, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) return;
      }
    }
  }

  void serve(int fd) {
    Conn conn(fd, nullptr, listener.waker);
    std::string buffer;
    SeenRequest request;
    if (!read_request(conn, buffer, request)) return;
    {
      std::lock_guard lock(mutex);
      std::string head = request.method + " " + request.target;
      for (const auto& [name, value] : request.headers) head += "\r\n" + name + ": " + value;
      // Recorded before the mode is looked at, so refused requests show up in heads() as well.
      heads.push_back(head);
    }
    if (request.method != "CONNECT") {
      ++owner.m_forwarded;
      // The proxy serves one request per connection, and the header tells the client not to reuse
      // it.
      Action reply{Action::Respond, 200, {{"Connection", "close"}}, "via proxy"};
      conn.write_all(response_text(reply));
      return;
    }
    ++owner.m_connects;
    if (mode == Mode::Refuse407) {
      conn.write_all("HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    // Only loopback targets: this proxy never reaches beyond the machine.
    auto colon = request.target.rfind(':');
    if (request.target.substr(0, colon) != "127.0.0.1") {
      conn.write_all("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(std::stoi(request.target.substr(colon + 1))));
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(upstream);
      conn.write_all("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    conn.write_all("HTTP/1.1 200 Connection established\r\n\r\n");
    // Bytes the client sent right behind the CONNECT head are already in the buffer. relay() reads
    // only from the sockets, so they would be lost if not forwarded here.
    if (!buffer.empty()) ::send(upstream, buffer.data(), buffer.size(), MSG_NOSIGNAL);
    relay(conn.fd(), upstream);
    ::close(upstream);
  }
};

ProxyServer::ProxyServer(Mode mode) : m_impl(std::make_unique<Impl>(*this, mode)) {
  m_impl->listener.start([impl = m_impl.get()](int fd) { impl->serve(fd); });
}

// Joins the connection threads while the counters and Impl they write to still exist.
ProxyServer::~ProxyServer() { m_impl->listener.stop(); }

std::string ProxyServer::url() const { return "http://127.0.0.1:" + std::to_string(m_impl->listener.port); }

std::vector<std::string> ProxyServer::heads() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->heads;
}

}  // namespace vamoli::testing
