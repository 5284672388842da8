// The system's proxy settings through GIO's proxy resolver (GNOME settings, libproxy).
#include <gio/gio.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "http/client.h"

namespace vamoli::http {

namespace {
struct StrvFree {
  void operator()(gchar** v) const noexcept { g_strfreev(v); }
};
}  // namespace

namespace {
// The part of a URL that decides its proxy: the scheme and the authority of an https URL (the
// path and query travel encrypted, and proxy scripts are not shown them), the whole URL (less
// its fragment) otherwise.
std::string proxy_key(const std::string& url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return url;
  if (url.compare(0, scheme_end, "https") == 0 || url.compare(0, scheme_end, "wss") == 0) {
    return url.substr(0, url.find_first_of("/?#", scheme_end + 3));
  }
  return url.substr(0, url.find('#'));
}

// Answers of the resolver, kept a short while: a lookup costs a round trip to the settings (or a
// PAC script) on every request, and a page's requests go to the same few hosts.
class ProxyCache {
 public:
  static constexpr auto kKeep = std::chrono::seconds(3);

  template <typename Lookup>
  std::optional<std::string> get(const std::string& url, Lookup lookup) {
    const auto now = std::chrono::steady_clock::now();
    std::string key = proxy_key(url);
    {
      std::lock_guard lock(m_mutex);
      if (auto it = m_entries.find(key); it != m_entries.end() && now - it->second.when < kKeep) return it->second.proxy;
    }
    auto proxy = lookup(url);  // outside the lock: it may block
    std::lock_guard lock(m_mutex);
    if (m_entries.size() > 64) m_entries.clear();
    m_entries[std::move(key)] = Entry{proxy, now};
    return proxy;
  }

 private:
  struct Entry {
    std::optional<std::string> proxy;
    std::chrono::steady_clock::time_point when;
  };
  std::mutex m_mutex;
  std::map<std::string, Entry> m_entries;
};

std::optional<std::string> resolve(const std::string& url) {
  GProxyResolver* resolver = g_proxy_resolver_get_default();  // owned by GIO
  if (resolver == nullptr) return std::nullopt;
  GError* error = nullptr;
  std::unique_ptr<gchar*, StrvFree> proxies(g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &error));
  if (!proxies) {
    g_clear_error(&error);
    return std::nullopt;
  }
  // The resolver lists its answers in order of preference; the first one decides.
  const gchar* first = proxies.get()[0];
  if (first == nullptr) return std::nullopt;
  std::string proxy = first;
  if (proxy.starts_with("direct://")) return std::nullopt;
  // GIO writes "socks://" for a SOCKS proxy of unknown version; libcurl wants the version.
  if (proxy.starts_with("socks://")) proxy.replace(0, 5, "socks5");
  return proxy;
}
}  // namespace

std::optional<std::string> system_proxy_for(const std::string& url) {
  static ProxyCache cache;
  return cache.get(url, resolve);
}

}  // namespace vamoli::http
