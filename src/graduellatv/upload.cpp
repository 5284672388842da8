/*
 * Streams or copies a local file into an HTTPS PUT, and deletes package folders under one root.
 * put_file checks the URL, then the path, and only then opens the file, so a refused request reads
 * nothing. Small files travel as a body in memory, larger ones through a reader that refills one
 * shared frame. The containment helpers serve both the upload and cleanup_package, in a lexical
 * form and in one that resolves links. sweep_stale_packages goes by age alone and works on the
 * root's direct entries.
 */
#include "graduellatv/upload.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "files/files.h"
#include "framework/text.h"
#include "graduellatv/runner.h"

namespace vamoli::graduellatv {

namespace fs = std::filesystem;

namespace {

// Makes a C release function into a stateless deleter type, so these unique_ptrs need not store a
// function pointer.
template <auto Free>
struct Freer {
  void operator()(auto* p) const noexcept { Free(p); }
};
using CurlUrl = std::unique_ptr<CURLU, Freer<&curl_url_cleanup>>;
using CurlText = std::unique_ptr<char, Freer<&curl_free>>;

const std::string kOutside = "Caminho fora da pasta de trabalho.";

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  CurlText owner(text);
  return std::string(text);
}

// A query name as a form decoder reads it: "+" is a blank, "%XX" a byte.
std::string decode_query_name(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    auto hex = [](char h) -> int {
      if (h >= '0' && h <= '9') return h - '0';
      if (h >= 'a' && h <= 'f') return h - 'a' + 10;
      if (h >= 'A' && h <= 'F') return h - 'A' + 10;
      return -1;
    };
    if (c == '+') {
      // "X%2DAmz" becomes "X-Amz", as 2 * 16 + 13 = 45 is the code of "-". A "%" without two hex
      // digits after it is kept as it stands.
      out.push_back(' ');
    } else if (c == '%' && i + 2 < name.size() + 0 && hex(name[i + 1]) >= 0 && hex(name[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(name[i + 1]) * 16 + hex(name[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lo = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lo(a[i]) != lo(b[i])) return false;
  }
  return true;
}

// Path components of the lexically normal form; "" components dropped.
bool lexically_inside(const fs::path& path, const fs::path& root) {
  // Comparing whole components keeps "/a/bc" out of "/a/b", which a text prefix test would let in.
  // A path equal to the root counts as inside.
  auto p = path.lexically_normal();
  auto r = root.lexically_normal();
  auto pi = p.begin();
  for (auto ri = r.begin(); ri != r.end(); ++ri) {
    if (ri->empty()) continue;  // a trailing separator
    while (pi != p.end() && pi->empty()) ++pi;
    if (pi == p.end() || *pi != *ri) return false;
    ++pi;
  }
  return true;
}

bool has_dot_dot(const fs::path& path) {
  for (const auto& part : path)
    if (part == "..") return true;
  return false;
}

// Reads until the buffer is full or the file ends; the count, or the system's error text.
Result<std::size_t> read_full(int fd, char* into, std::size_t capacity) {
  std::size_t got = 0;
  while (got < capacity) {
    ssize_t n = ::read(fd, into + got, capacity - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{std::strerror(errno)};
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// The first `limit` characters of a text.
std::string first_chars(const std::string& text, std::size_t limit) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == limit) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

}  // namespace

Result<std::string> check_upload_url(std::string_view text) {
  CurlUrl url(curl_url());
  if (!url) return Error{"URL de envio inválida."};
  std::string copy(text);
  // Unknown schemes are let through the parser so that they get the HTTPS message below rather
  // than the one for a malformed URL.
  if (curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return Error{"URL de envio inválida."};
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  if (!scheme || !iequals(*scheme, "https")) return Error{"O envio direto exige HTTPS."};
  bool signed_url = false;
  if (auto query = url_part(url.get(), CURLUPART_QUERY)) {
    std::string_view rest = *query;
    while (!signed_url) {
      auto amp = rest.find('&');
      auto pair = rest.substr(0, amp);
      // The query is split while still encoded, so an encoded "&" cannot break a name apart. A
      // pair without "=" is taken whole as the name. Only the parameter's presence is tested, not
      // its value.
      signed_url = iequals(decode_query_name(pair.substr(0, pair.find('='))), "X-Amz-Signature");
      if (amp == std::string_view::npos) break;
      rest.remove_prefix(amp + 1);
    }
  }
  if (!signed_url) return Error{"URL de envio sem assinatura."};
  auto normal = url_part(url.get(), CURLUPART_URL);
  if (!normal) return Error{"URL de envio inválida."};
  return *normal;
}

bool resolves_inside(const fs::path& path, const fs::path& root) {
  std::error_code ec;
  // weakly_canonical follows links in the part of the path that exists and normalises the rest as
  // text, so a path that does not exist yet can be judged too. Failure to resolve counts as
  // outside.
  auto real_path = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return false;
  auto real_root = fs::weakly_canonical(root, ec);
  if (ec) return false;
  return lexically_inside(real_path, real_root);
}

Result<void> put_file(const PutFile& put, const fs::path& packages_root, const http::ClientOptions& options,
                      const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
  auto client = http::Client::create(options);
  if (!client) return client.error();
  return put_file(put, packages_root, **client, progress);
}

Result<void> put_file(const PutFile& put, const fs::path& packages_root, http::Client& client,
                      const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
  auto url = check_upload_url(put.url);
  if (!url) return url.error();
  // Only the package being published travels: a path handed on by a server cannot send other files.
  if (!resolves_inside(put.path, packages_root)) return Error{kOutside};

  auto opened = files::open_regular(put.path);
  if (!opened) return Error{fill("Falha ao abrir {}: {}", {put.path, opened.error().message})};
  const files::Fd& file = *opened;
  struct stat info {};
  // Measured on the open descriptor, so the size belongs to the very file that will be read, even
  // if the path is replaced meanwhile.
  if (::fstat(file.get(), &info) != 0) return Error{fill("Falha ao medir {}: {}", {put.path, std::strerror(errno)})};
  const auto size = static_cast<std::uint64_t>(info.st_size);

  http::Request request;
  request.method = "PUT";
  request.url = *url;
  request.headers.emplace_back("Content-Type", put.content_type);
  for (const auto& header : put.extra_headers) request.headers.push_back(header);
  request.headers.emplace_back("Content-Length", std::to_string(size));
  request.body_size = size;

  // Streaming state: one frame of the file at a time.
  std::string frame;
  // The reader below holds these by reference, so they must outlive perform. frame_pos equal to
  // the frame's size, as at the start, means that the next call has to load a frame.
  std::size_t frame_pos = 0;
  std::uint64_t sent = 0;
  std::optional<std::string> read_failure;
  if (size <= kMemoryBodyLimit) {
    request.body.resize(size);
    auto got = read_full(file.get(), request.body.data(), request.body.size());
    if (!got) return Error{fill("Falha ao ler {}: {}", {put.path, got.error().message})};
    // The file may have shrunk since it was measured; the body keeps just the bytes that were
    // read.
    request.body.resize(*got);
    request.body_size = *got;
  } else {
    request.body_reader = [&](char* buffer, std::size_t capacity) -> std::size_t {
      if (frame_pos == frame.size()) {
        frame.resize(kFrameSize);
        auto got = read_full(file.get(), frame.data(), frame.size());
        if (!got) {
          read_failure = fill("Falha ao ler o arquivo: {}", {got.error().message});
          throw std::runtime_error(*read_failure);
        }
        frame.resize(*got);
        frame_pos = 0;
        if (frame.empty()) return 0;
        // Progress counts bytes loaded from the file, ahead of their handover to the client. A
        // file of 33 MiB reports 8, 16, 24, 32 and 33 MiB here, and its total once more after the
        // storage accepts it. A file sent from memory gets only that last report.
        sent += frame.size();
        if (progress) progress(sent, size);
      }
      std::size_t n = std::min(capacity, frame.size() - frame_pos);
      std::memcpy(buffer, frame.data() + frame_pos, n);
      frame_pos += n;
      return n;
    };
  }

  auto result = client.perform(request);
  // Looked at before the result, so that a failed disk read is reported as such and not as the
  // transfer error it caused.
  if (read_failure) return Error{fill("Falha no envio: {}", {*read_failure})};
  if (!result) return Error{fill("Falha no envio: {}", {result.error().detail})};
  const auto& response = result.response();
  if (response.status < 200 || response.status > 299)
    return Error{fill("O storage recusou o envio (HTTP {}). {}",
                      {std::to_string(response.status), first_chars(utf8_lossy(response.body), 300)})};
  if (progress) progress(size, size);
  return success();
}

Result<void> cleanup_package(const fs::path& packages_root, const std::string& dir) {
  const fs::path path(dir);
  // The lexical form removes ".." without following links, which can differ from where the system
  // would go, so such paths are refused outright. A relative path is refused because its meaning
  // depends on the working directory.
  if (!path.is_absolute() || has_dot_dot(path) || !lexically_inside(path, packages_root)) return Error{kOutside};
  // A link inside the packages' folder must not lead the removal elsewhere.
  if (!resolves_inside(path, packages_root)) return Error{kOutside};
  std::error_code ignored;
  fs::remove_all(path, ignored);
  return success();
}

void sweep_stale_packages(const fs::path& packages_root, std::chrono::system_clock::time_point now,
                          std::chrono::seconds max_age) {
  std::error_code ec;
  // The error code forms keep the walk from throwing; a missing root sets ec and the loop never
  // starts.
  for (fs::directory_iterator it(packages_root, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    // lstat: a link's own time, and remove_all below removes the link, not where it points.
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    auto changed = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec));
    // An entry dated in the future is kept, and so is one exactly max_age old. A folder's own time
    // moves when its direct entries are added or removed, not when a file inside is rewritten.
    if (changed > now || now - changed <= max_age) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

}  // namespace vamoli::graduellatv
