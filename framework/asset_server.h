#pragma once
// What the application's own schemes answer: the embedded web assets (Brotli, decompressed once)
// under the application's origin, and the local files on the asset scope. Pure apart from reading
// files; any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "framework/asset_scope.h"
#include "framework/context.h"
#include "webview-host/scheme.h"

namespace vamoli::fw {

// The application's pages live at vamoli://localhost/; local files at asset://localhost/<path>
// (the absolute path percent-encoded); binary command bodies go to ipc://localhost/<command>.
inline constexpr std::string_view kAppScheme = "vamoli";
inline constexpr std::string_view kAppOrigin = "vamoli://localhost";
inline constexpr std::string_view kAssetScheme = "asset";
inline constexpr std::string_view kIpcScheme = "ipc";

// True when url belongs to the application's own origin (scheme, host and no port).
bool is_app_origin(std::string_view url);

// The page URL of a window's configured page ("index.html" -> "vamoli://localhost/index.html").
std::string app_page_url(std::string_view page);

// A fresh nonce for one served page: 16 random bytes in base64.
std::string fresh_nonce();

class EmbeddedAssets {
 public:
  explicit EmbeddedAssets(const AppContext& context) : m_context(context) {}
  // The decompressed bytes of the asset at exactly this path; nullptr when there is none (or it
  // does not decompress to its recorded size).
  std::shared_ptr<const std::string> find(std::string_view path) const;
  // The answer to a GET of the app scheme: the asset with its content type, and for a page the
  // security policy with the given nonce (also written into the page's placeholders); 404 when
  // no asset has that path.
  webview::SchemeResponse serve(std::string_view path, std::string_view nonce) const;
  // The policy header value for a page served with this nonce.
  std::string policy(std::string_view nonce) const;

 private:
  const AppContext& m_context;
  mutable std::mutex m_mutex;
  mutable std::unordered_map<std::string, std::shared_ptr<const std::string>> m_cache;
};

// The answer to a GET of the asset scheme: the file named by the URL's path when it is on the
// scope (403 when it is not, whether it exists or not; 404 when it is but does not exist), streamed
// from disk. A Range header of
// one byte range gets that part (206), so media elements can seek; an unsatisfiable one gets 416.
webview::SchemeResponse serve_local_file(const AssetScope& scope, std::string_view url, std::string_view range = {});

// Makes the copy of a file on the scope whose shorter side is side pixels: its path, nullopt when
// the file itself serves (it is no larger, or of a kind that is not reduced), or an error. Blocking.
using AssetReducer =
    std::function<Result<std::optional<std::filesystem::path>>(const std::filesystem::path& source, std::uint32_t side)>;

// The shorter side that an asset URL's query asks for with "lado=N" (N a whole number above 0).
std::optional<std::uint32_t> reduced_side_of(std::string_view url);

// The answer to a GET of the asset scheme with "lado=N": the same scope checks as serve_local_file,
// then the reducer's copy of the file, or the file itself when there is no copy. Blocking: the first
// request for a copy decodes the original.
webview::SchemeResponse serve_reduced_file(const AssetScope& scope, std::string_view url, std::uint32_t side,
                                           const AssetReducer& reducer, std::string_view range = {});

// The answer to a CORS preflight of the asset scheme: the page may GET or HEAD a file with a Range
// header (a cross-origin request from the app's origin that carries one is preflighted).
webview::SchemeResponse asset_preflight();

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t length = 0;
};
// One "bytes=" range of a Range header against a file of this size: nullopt for a header to be
// ignored (absent, another unit, several ranges, malformed), a length of 0 when unsatisfiable.
std::optional<ByteRange> parse_byte_range(std::string_view header, std::uint64_t size);

// The placeholder of a page's inline style element and of the policy's style-src.
inline constexpr std::string_view kNoncePlaceholder = "{style-nonce}";

}  // namespace vamoli::fw
