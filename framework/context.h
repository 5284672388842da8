#pragma once
// The application context: the configuration fixed at build time. tools/gen-context.mjs writes
// its definition from config/, the deploy profile and the built web bundle.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vamoli::fw {

struct WindowConfig {
  std::string_view label;
  std::string_view url;
  std::string_view title;
  int width;
  int height;
  int min_width;  // 0: none
  int min_height;
  bool center;
  bool resizable;
  bool maximizable;
  bool minimizable;
  bool closable;
  bool decorations;
  bool shadow;
  bool transparent;
  bool visible;
  bool focus;
  bool fullscreen;
  bool maximized;
  bool always_on_top;
  bool skip_taskbar;
  bool drag_drop;
  bool incognito;
};

struct EmbeddedAsset {
  std::string_view path;       // exact request path, e.g. "/index.html"
  std::string_view mime_type;  // content type served for it
  const unsigned char* brotli; // Brotli-compressed bytes
  std::size_t brotli_size;
  std::size_t size;            // decompressed size
};

struct PluginCommand {
  std::string_view plugin;
  std::string_view command;
};

struct AppContext {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::string_view description;
  std::string_view authors;
  std::string_view profile;  // "production" or "e2e"
  bool automation_allowed;   // true only in e2e builds, and then only with --automation

  std::span<const WindowConfig> windows;

  // Content security policy with its directives in order; "{script-hashes}" and "{style-nonce}"
  // mark where the server adds the injected scripts' hashes and a fresh nonce.
  std::string_view csp;

  // The one capability grant.
  std::span<const std::string_view> capability_windows;  // label patterns ("main", "child-*")
  std::span<const PluginCommand> capability_commands;

  // The HTTP plugin's request scope: URL patterns ("https://*.example.com/*").
  std::span<const std::string_view> http_scope;

  std::string_view updater_endpoint;
  std::string_view updater_pubkey;

  // Remote hosts of this deploy profile, as JSON, handed to the page by the init script.
  std::string_view page_config_json;

  std::span<const EmbeddedAsset> assets;

  // 32x32 RGBA pixels of the default window icon (4,096 bytes).
  std::span<const std::uint8_t> window_icon_rgba;
};

// Builds nothing at run time: the context is a constant table. Any thread.
const AppContext& generate_context();

}  // namespace vamoli::fw
