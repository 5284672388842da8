// Cases that need a process of their own: the GNOME proxy settings (read once, when GIO builds
// its resolver) and name resolution inside a private network namespace.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "http/client.h"
#include "loopback.h"

namespace vamoli::http {
namespace {

// Runs in the process that has VAMOLI_GIO_PROXY_TEST set and needs the GNOME schema; otherwise it
// skips. It writes the settings before any client exists, then checks the lookup on its own and a
// real request through it.
TEST(SystemProxy, FollowsTheDesktopSettings) {
  if (std::getenv("VAMOLI_GIO_PROXY_TEST") == nullptr) GTEST_SKIP() << "runs as native_http_gio";
  // g_settings_new aborts the process when a schema is not installed, so the lookup comes first
  // and turns that case into a skip.
  auto* source = g_settings_schema_source_get_default();
  auto* schema = source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
  if (schema == nullptr) GTEST_SKIP() << "no GNOME proxy schema";
  g_settings_schema_unref(schema);

  testing::ProxyServer proxy;
  // The port is whatever follows the last colon of the proxy's URL, since the earlier colon
  // belongs to the scheme.
  const int port = std::stoi(proxy.url().substr(proxy.url().rfind(':') + 1));
  GSettings* settings = g_settings_new("org.gnome.system.proxy");
  GSettings* http_settings = g_settings_get_child(settings, "http");
  g_settings_set_string(settings, "mode", "manual");
  g_settings_set_string(http_settings, "host", "127.0.0.1");
  g_settings_set_int(http_settings, "port", port);
  const char* ignore[] = {nullptr};
  g_settings_set_strv(settings, "ignore-hosts", ignore);

  EXPECT_EQ(system_proxy_for("http://127.0.0.1:1/x"), "http://127.0.0.1:" + std::to_string(port));
  ClientOptions options;  // the system's proxy
  Request request;
  request.url = "http://127.0.0.1:1/x";
  request.timeout = std::chrono::seconds(20);
  // The target is port 1, so a body of "via proxy" can come only from the test proxy.
  auto result = Client::create(options).value()->perform(request);
  ASSERT_TRUE(result.ok()) << result.error().detail;
  EXPECT_EQ(result.response().body, "via proxy");

  // The same request without a proxy has to fail to connect, which shows that the success above
  // depended on the desktop settings.
  ClientOptions none;
  none.proxy = ProxyMode::None;
  EXPECT_EQ(Client::create(none).value()->perform(request).error().kind, ErrorKind::Connect);
  g_object_unref(http_settings);
  g_object_unref(settings);
}

TEST(PrivateNetwork, UnresolvableNameIsADnsFailure) {
  if (std::getenv("VAMOLI_PRIVATE_NETWORK") == nullptr) GTEST_SKIP() << "runs inside a network namespace only";
  ClientOptions options;
  options.proxy = ProxyMode::None;
  Request request;
  // The .invalid top-level domain is reserved and never resolves.
  request.url = "http://sonda.invalid/api/health";
  request.timeout = std::chrono::seconds(20);
  auto result = Client::create(options).value()->perform(request);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, ErrorKind::Dns);
  // The error detail must not repeat the host name that was asked for.
  EXPECT_EQ(result.error().detail.find("sonda"), std::string::npos);
}

}  // namespace
}  // namespace vamoli::http
