// The system's proxy settings through GIO's proxy resolver (GNOME settings, libproxy).
#include <gio/gio.h>

#include <memory>

#include "http/client.h"

namespace vamoli::http {

namespace {
struct StrvFree {
  void operator()(gchar** v) const noexcept { g_strfreev(v); }
};
}  // namespace

std::optional<std::string> system_proxy_for(const std::string& url) {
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

}  // namespace vamoli::http
