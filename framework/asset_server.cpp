#include "framework/asset_server.h"

#include <brotli/decode.h>
#include <gio/gio.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <array>

namespace vamoli::fw {

namespace {

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

webview::SchemeResponse status_only(std::uint16_t status) {
  webview::SchemeResponse response;
  response.status = status;
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(kAppOrigin));
  return response;
}

std::string content_type_of(const std::string& path) {
  gboolean uncertain = FALSE;
  char* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
  char* mime = type != nullptr ? g_content_type_get_mime_type(type) : nullptr;
  std::string out = mime != nullptr ? mime : "application/octet-stream";
  g_free(mime);
  g_free(type);
  return out;
}

}  // namespace

bool is_app_origin(std::string_view url) {
  std::string text(url);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return false;
  bool ok = g_strcmp0(g_uri_get_scheme(uri), std::string(kAppScheme).c_str()) == 0 &&
            g_strcmp0(g_uri_get_host(uri), "localhost") == 0 && g_uri_get_port(uri) == -1 &&
            g_uri_get_userinfo(uri) == nullptr;
  g_uri_unref(uri);
  return ok;
}

std::string app_page_url(std::string_view page) {
  while (page.starts_with('/')) page.remove_prefix(1);
  return std::string(kAppOrigin) + "/" + std::string(page);
}

std::string fresh_nonce() {
  std::array<unsigned char, 16> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    auto n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  char* text = g_base64_encode(bytes.data(), bytes.size());
  std::string out = text;
  g_free(text);
  return out;
}

std::shared_ptr<const std::string> EmbeddedAssets::find(std::string_view path) const {
  std::lock_guard lock(m_mutex);
  if (auto it = m_cache.find(std::string(path)); it != m_cache.end()) return it->second;
  for (const auto& asset : m_context.assets) {
    if (asset.path != path) continue;
    auto bytes = std::make_shared<std::string>(asset.size, '\0');
    std::size_t size = asset.size;
    auto status = BrotliDecoderDecompress(asset.brotli_size, asset.brotli, &size,
                                          reinterpret_cast<std::uint8_t*>(bytes->data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || size != asset.size) return nullptr;
    m_cache.emplace(std::string(path), bytes);
    return bytes;
  }
  return nullptr;
}

std::string EmbeddedAssets::policy(std::string_view nonce) const {
  return replace_all(std::string(m_context.csp), kNoncePlaceholder, "'nonce-" + std::string(nonce) + "'");
}

webview::SchemeResponse EmbeddedAssets::serve(std::string_view path, std::string_view nonce) const {
  if (path.empty() || path == "/") path = "/index.html";
  const EmbeddedAsset* asset = nullptr;
  for (const auto& a : m_context.assets)
    if (a.path == path) asset = &a;
  auto bytes = asset != nullptr ? find(path) : nullptr;
  if (!bytes) return status_only(404);

  webview::SchemeResponse response;
  response.headers.emplace_back("Content-Type", std::string(asset->mime_type));
  if (asset->mime_type == "text/html") {
    bool has_nonce = m_context.csp.find(kNoncePlaceholder) != std::string_view::npos;
    response.body = replace_all(*bytes, kNoncePlaceholder, has_nonce ? nonce : "");
    response.headers.emplace_back("Content-Security-Policy", policy(nonce));
  } else {
    response.body = *bytes;
  }
  return response;
}

webview::SchemeResponse serve_local_file(const AssetScope& scope, std::string_view url) {
  std::string text(url);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return status_only(404);
  char* decoded = g_uri_unescape_string(g_uri_get_path(uri), nullptr);
  g_uri_unref(uri);
  if (decoded == nullptr) return status_only(404);
  std::string path = decoded;
  g_free(decoded);
  // "/%2Fhome%2Fa.jpg" decodes to "//home/a.jpg"; the path is what follows the first slash.
  if (path.starts_with('/')) path.erase(0, 1);
  if (path.empty() || path.front() != '/') return status_only(404);

  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return status_only(404);
  auto allowed = scope.resolve_allowed(path);
  if (!allowed) return status_only(403);
  if (!S_ISREG(st.st_mode)) return status_only(404);

  webview::SchemeResponse response = status_only(200);
  response.headers.emplace_back("Content-Type", content_type_of(allowed->string()));
  response.file = webview::FileBody{allowed->string(), static_cast<std::uint64_t>(st.st_size)};
  return response;
}

}  // namespace vamoli::fw
