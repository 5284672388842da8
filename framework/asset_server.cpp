/*
 * Answers the page's requests for two kinds of content: the program's embedded assets, unpacked
 * from Brotli on first use, and local files within an AssetScope. HTML pages get a nonce written
 * into both their text and their security policy. A local request goes from URL to decoded path,
 * through the scope, then to serve_resolved, which applies the byte range and chooses between a
 * body in memory and one streamed from disk. A reduced copy takes the same route, with the reducer
 * called only after the scope has agreed.
 */
#include "framework/asset_server.h"

#include <brotli/decode.h>
#include <gio/gio.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <optional>

namespace vamoli::fw {

namespace {

// Goes on after the inserted text, so a replacement that contains the searched text is not
// replaced again. from must not be empty, or the search would never end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Also the starting point for successful file answers, so errors and files alike carry the header
// that lets the application's origin read them.
webview::SchemeResponse status_only(std::uint16_t status) {
  webview::SchemeResponse response;
  response.status = status;
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(kAppOrigin));
  return response;
}

// A range that stops before the end of the file and is at most this long is answered with its bytes.
constexpr std::uint64_t kShortRangeMax = 4u << 20;

// The bytes of one range of a file, or nothing when the file no longer has them all.
std::optional<std::string> read_range(const std::string& path, const ByteRange& range) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(range.length), '\0');
  std::size_t got = 0;
  // pread may return fewer bytes than asked for, so it is repeated from where it stopped. An
  // interrupted call is retried; an error or the end of the file ends the loop.
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(range.first + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A partial result is refused, because the caller has already announced the full range in its
  // headers.
  if (got != bytes.size()) return std::nullopt;
  return bytes;
}

std::string content_type_of(const std::string& path) {
  gboolean uncertain = FALSE;
  // Guesses from the name alone: no content is passed, so the file is not opened for it.
  char* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
  char* mime = type != nullptr ? g_content_type_get_mime_type(type) : nullptr;
  std::string out = mime != nullptr ? mime : "application/octet-stream";
  g_free(mime);
  g_free(type);
  return out;
}

}  // namespace

// Compares parsed parts instead of a text prefix, so "localhost.example" does not pass as
// "localhost". A port of -1 means that the URL gives none; any explicit port or user part is
// refused.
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

// 16 random bytes, which become 24 characters of base64.
std::string fresh_nonce() {
  std::array<unsigned char, 16> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    // May return early or be interrupted, so the loop continues until all the bytes are filled.
    auto n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  char* text = g_base64_encode(bytes.data(), bytes.size());
  std::string out = text;
  g_free(text);
  return out;
}

// The lock is held through the decompression, so two threads asking for the same asset unpack it
// once. Callers share the cached bytes and must not expect a copy of their own.
std::shared_ptr<const std::string> EmbeddedAssets::find(std::string_view path) const {
  std::lock_guard lock(m_mutex);
  if (auto it = m_cache.find(std::string(path)); it != m_cache.end()) return it->second;
  for (const auto& asset : m_context.assets) {
    if (asset.path != path) continue;
    auto bytes = std::make_shared<std::string>(asset.size, '\0');
    // Goes in as the room available and comes back as the bytes written. A size other than the
    // recorded one counts as failure, and nothing is cached then.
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

// An unknown path and an asset that cannot be unpacked both answer 404.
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
    // Works on a copy, so the cached page keeps its placeholder and each answer can carry a
    // different nonce. When the policy has no placeholder, the ones in the page are blanked. The
    // body and the policy must receive the same nonce, or the page's marked scripts would not
    // match it.
    response.body = replace_all(*bytes, kNoncePlaceholder, has_nonce ? nonce : "");
    response.headers.emplace_back("Content-Security-Policy", policy(nonce));
  } else {
    response.body = *bytes;
  }
  return response;
}

// Three outcomes: nothing means that the header is ignored and the whole file sent, length 0 means
// that the range cannot be met, and anything else is a range cut to the file. With 1000 bytes,
// "bytes=200-299" gives first 200 and length 100, and "bytes=900-2000" gives first 900 and length
// 100.
std::optional<ByteRange> parse_byte_range(std::string_view header, std::uint64_t size) {
  auto trim = [](std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
  };
  header = trim(header);
  if (!header.starts_with("bytes=")) return std::nullopt;
  auto spec = trim(header.substr(6));
  if (spec.find(',') != std::string_view::npos) return std::nullopt;  // several ranges: the whole file
  auto dash = spec.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view t) -> std::optional<std::uint64_t> {
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    // The whole text must be digits: "12x" and values beyond 64 bits are rejected.
    if (t.empty() || ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
    return n;
  };
  auto first_text = trim(spec.substr(0, dash));
  auto last_text = trim(spec.substr(dash + 1));
  if (first_text.empty()) {  // "-n": the last n bytes
    auto n = number(last_text);
    if (!n) return std::nullopt;
    if (*n == 0 || size == 0) return ByteRange{0, 0};
    // Asking for the last 500 bytes of a 300-byte file gives all 300.
    auto len = std::min(*n, size);
    return ByteRange{size - len, len};
  }
  auto first = number(first_text);
  if (!first) return std::nullopt;
  // Avoids the wrap-around of 0 - 1 for an empty file, which the check on first below then reports
  // as a range that cannot be met.
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!last_text.empty()) {
    auto l = number(last_text);
    // An end before the start makes the header malformed, not unsatisfiable, so the whole file is
    // sent.
    if (!l || *l < *first) return std::nullopt;
    last = std::min(*l, last);
  }
  if (*first >= size) return ByteRange{0, 0};
  return ByteRange{*first, last - *first + 1};
}

namespace {

// The absolute path that an asset URL names (its path percent-decoded, the query left out).
std::optional<std::string> asset_path_of(std::string_view url) {
  std::string text(url);
  // The encoded flag leaves the escapes in place, so an escaped "?" or "#" in a file name does not
  // cut the path short; they are decoded in one separate step.
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return std::nullopt;
  char* decoded = g_uri_unescape_string(g_uri_get_path(uri), nullptr);
  g_uri_unref(uri);
  if (decoded == nullptr) return std::nullopt;
  std::string path = decoded;
  g_free(decoded);
  // "/%2Fhome%2Fa.jpg" decodes to "//home/a.jpg"; the path is what follows the first slash.
  if (path.starts_with('/')) path.erase(0, 1);
  // Only absolute paths go on, so nothing is resolved against the process's working folder.
  if (path.empty() || path.front() != '/') return std::nullopt;
  return path;
}

// A file already found on the scope, streamed from disk.
webview::SchemeResponse serve_resolved(const std::filesystem::path& file, std::string_view range) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return status_only(404);

  const auto size = static_cast<std::uint64_t>(st.st_size);
  auto part = range.empty() ? std::nullopt : parse_byte_range(range, size);
  // Length 0 is the parser's sign for a range outside the file; the answer tells the real size so
  // that the page can ask again.
  if (part && part->length == 0) {
    webview::SchemeResponse refused = status_only(416);
    refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    refused.headers.emplace_back("Access-Control-Expose-Headers", "Content-Range");
    return refused;
  }
  webview::SchemeResponse response = status_only(part ? 206 : 200);
  response.headers.emplace_back("Content-Type", content_type_of(file.string()));
  response.headers.emplace_back("Accept-Ranges", "bytes");
  // The page is another origin: without this it cannot read the file's whole size off a range.
  response.headers.emplace_back("Access-Control-Expose-Headers", "Content-Range");
  if (part) {
    // The header's last position is inclusive: first 200 and length 100 of 1000 bytes read "bytes
    // 200-299/1000".
    response.headers.emplace_back("Content-Range", "bytes " + std::to_string(part->first) + "-" +
                                                       std::to_string(part->first + part->length - 1) + "/" +
                                                       std::to_string(size));
    // The host streams a file body to the file's end, whatever length it is given, so a range that
    // stops short of the end (a page reading a file's first bytes) travels as exactly its bytes.
    if (part->first + part->length < size && part->length <= kShortRangeMax) {
      auto bytes = read_range(file.string(), *part);
      // The file shrank or went away between the stat and the read.
      if (!bytes) return status_only(404);
      response.body = std::move(*bytes);
    } else {
      response.file = webview::FileBody{file.string(), part->length, part->first};
    }
  } else {
    response.file = webview::FileBody{file.string(), size};
  }
  return response;
}

}  // namespace

// Serves the resolved path that the scope returned, not the one in the URL.
webview::SchemeResponse serve_local_file(const AssetScope& scope, std::string_view url, std::string_view range) {
  auto path = asset_path_of(url);
  if (!path) return status_only(404);
  // The scope comes first: a path off it is 403 whether anything is there or not.
  auto allowed = scope.resolve_allowed(*path);
  // 404 is kept for paths on the scope, so the page learns that a file is missing only where it
  // may look.
  if (!allowed) return status_only(scope.covers(*path) ? 404 : 403);
  return serve_resolved(*allowed, range);
}

// Walks the query pair by pair: "?v=1&lado=320#x" gives 320. The first "lado=" decides; if its
// value is zero, overflows or is not purely digits, the answer is nothing, even if a valid one
// follows.
std::optional<std::uint32_t> reduced_side_of(std::string_view url) {
  const auto query = url.find('?');
  if (query == std::string_view::npos) return std::nullopt;
  auto rest = url.substr(query + 1);
  // The fragment is not part of the query, and left in place it would spoil the number.
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const auto pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    if (!pair.starts_with("lado=")) continue;
    const auto digits = pair.substr(5);
    std::uint32_t side = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), side);
    if (ec != std::errc{} || end != digits.data() + digits.size() || side == 0) return std::nullopt;
    return side;
  }
  return std::nullopt;
}

webview::SchemeResponse serve_reduced_file(const AssetScope& scope, std::string_view url, std::uint32_t side,
                                           const AssetReducer& reducer, std::string_view range) {
  auto path = asset_path_of(url);
  if (!path) return status_only(404);
  auto allowed = scope.resolve_allowed(*path);
  if (!allowed) return status_only(scope.covers(*path) ? 404 : 403);
  // A copy that cannot be made leaves the page the original, as it would have had without asking.
  if (reducer) {
    // The result has two layers: the call may fail, or succeed without a copy. Both fall through
    // to the original. The copy is served without a scope check of its own, and the range then
    // counts in the copy's bytes.
    auto copy = reducer(*allowed, side);
    if (copy && *copy) return serve_resolved(**copy, range);
  }
  return serve_resolved(*allowed, range);
}

// Answers the question a browser asks before a cross-origin request: which methods may be used,
// and that a Range header may be sent. 204 carries no body.
webview::SchemeResponse asset_preflight() {
  webview::SchemeResponse response = status_only(204);
  response.headers.emplace_back("Access-Control-Allow-Methods", "GET, HEAD");
  response.headers.emplace_back("Access-Control-Allow-Headers", "Range");
  return response;
}

}  // namespace vamoli::fw
