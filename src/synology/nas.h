#pragma once
// The six NAS operations behind the syno_* commands. Each call builds its own HTTP client, sends
// its requests one after another and keeps nothing but the originals cache. Any thread; the
// calls block until their requests are answered.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/command.h"
#include "http/client.h"

namespace vamoli::fw {
class AssetScope;
}

namespace vamoli::synology {

struct Connection {
  std::string host;
  std::uint16_t port = 0;
  bool https = false;
  bool allow_invalid_cert = false;
};

using ClientFactory = std::function<Result<std::shared_ptr<http::Client>>(const http::ClientOptions&)>;

// What the operations need from outside; tests replace parts of it.
struct Environment {
  ClientFactory make_client;
  std::chrono::milliseconds request_timeout{90'000};
  std::function<void()> wait_between_polls;  // 0.7 s
  std::filesystem::path cache_root;          // the application's folder in the user's cache
  fw::AssetScope* scope = nullptr;           // cached originals are allowed on it; may be null
};

// The real client, 90 s per request, 0.7 s timer waits and $XDG_CACHE_HOME/<application>.
Environment default_environment(fw::AssetScope* scope);
std::filesystem::path default_cache_root();

// The client of one command call: certificate checks are off exactly when allow_invalid_cert.
Result<std::shared_ptr<http::Client>> syno_http_client(const Environment& env, bool allow_invalid_cert);

lib::Answer login(const Environment& env, const Connection& nas, std::string_view account, std::string_view password);
lib::Answer logout(const Environment& env, const Connection& nas, std::string_view sid);
lib::Answer list_folders(const Environment& env, const Connection& nas, std::string_view sid,
                         const std::optional<std::string>& path);
lib::Answer find_by_stems(const Environment& env, const Connection& nas, std::string_view sid,
                          const std::vector<std::string>& folders, const std::vector<std::string>& stems);
lib::Answer fetch_original(const Environment& env, const Connection& nas, std::string_view account,
                           std::string_view sid, std::string_view path);
lib::Answer clear_cache(const Environment& env, std::string_view host, std::string_view account);

}  // namespace vamoli::synology
