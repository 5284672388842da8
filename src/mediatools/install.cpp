// The installation of the managed tools: manifest, streamed package with its digest, staged
// extraction, validation and the renames into bin.
#include "mediatools/install.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "framework/context.h"
#include "framework/owners.h"
#include "framework/text.h"
#include "mediatools/status.h"
#include "mediatools/tools.h"

namespace vamoli::mediatools {

namespace {

using CurlUrl = std::unique_ptr<CURLU, Freer<&curl_url_cleanup>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Freer<&EVP_MD_CTX_free>>;

// Also serves as a mark: download_package compares the failure's message with this text to decide
// whether to delete the file, so both uses must keep the same constant.
constexpr std::string_view kTooLarge = "O pacote de componentes veio maior do que o esperado.";
constexpr std::string_view kDidNotRun =
    "Os componentes foram baixados, mas não rodaram nesta máquina. Verifique se o pacote publicado corresponde a "
    "este sistema.";

std::string status_text(long status) { return "status HTTP " + std::to_string(status); }

std::string http_failure_text(const http::HttpError& error) {
  return error.detail.empty() ? std::string("falha de rede") : error.detail;
}

Result<void> make_dirs(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Error{fill("Falha ao criar a pasta: {}", {ec.message()})};
  return success();
}

// Lower-case host and "scheme://authority" of a URL; nullopt when it does not parse.
std::optional<CdnOrigin> origin_of(std::string_view url) {
  CurlUrl handle(curl_url());
  const std::string text(url);
  // The flag lets libcurl parse schemes it has no support for. Only host and port are taken from
  // the result: base is rebuilt with https whatever scheme the text had. A host written
  // CDN.Example with port 8443 gives host "cdn.example" and a base ending in ":8443".
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  char* host = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return std::nullopt;
  CdnOrigin origin;
  origin.host = host;
  curl_free(host);
  for (auto& c : origin.host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  origin.base = "https://" + origin.host;
  char* port = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_PORT, &port, 0) == CURLUE_OK) {
    origin.base += ":" + std::string(port);
    curl_free(port);
  }
  return origin;
}

// Running digest over OpenSSL's EVP interface. The constructor starts it, update may be called for
// any number of blocks, and hex ends it: one object yields one digest and takes no bytes after
// that.
class Sha256 {
 public:
  Sha256() : m_ctx(EVP_MD_CTX_new()) { EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr); }
  void update(std::string_view bytes) { EVP_DigestUpdate(m_ctx.get(), bytes.data(), bytes.size()); }
  std::string hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(m_ctx.get(), digest, &size);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // Each byte gives two digits, high half first: 0x3F becomes "3f". The 32 bytes of SHA-256 thus
    // make the 64 digits that digest_matches compares.
    for (unsigned int i = 0; i < size; ++i) {
      out.push_back(kDigits[digest[i] >> 4]);
      out.push_back(kDigits[digest[i] & 0xF]);
    }
    return out;
  }

 private:
  DigestContext m_ctx;
};

// The one redirect rule of both downloads, the manifest and the package: a hop is followed only
// to https on exactly the network's host, the rule the package address itself must pass, and it
// is checked before it is requested.
void follow_redirects_on_cdn(http::Request& request, const std::string& cdn_host) {
  // The host is captured by value because the policy is stored in the request and called later,
  // during perform.
  request.redirect_policy = [cdn_host](const std::string& next) { return validate_package_url(next, cdn_host).ok(); };
}

// The package stream goes to disk block by block while the digest follows it.
struct PackageDownload {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  std::string digest_hex;
};

// Streams the package to target under the size cap and returns its byte counts and digest. The
// callbacks leave their findings in failure, bad_status and fd; the code after perform turns those
// into one error. Nothing here judges the content: the caller compares the digest.
Result<PackageDownload> download_package(http::Client& client, const InstallSettings& settings, const std::string& url,
                                         const std::filesystem::path& target, const ProgressSink& progress) {
  PackageDownload result;
  Sha256 digest;
  int fd = -1;
  std::optional<Error> failure;  // set by a callback that stopped the transfer
  long bad_status = 0;

  auto fail = [&](Error error) {
    failure = std::move(error);
    return false;
  };

  http::Request request;
  request.url = url;
  follow_redirects_on_cdn(request, settings.cdn.host);
  // The file is opened last, so an error status or an oversized declaration stops the transfer
  // with target untouched.
  request.on_headers = [&](long status, const http::Headers& headers) {
    if (status < 200 || status > 299) {
      bad_status = status;
      return false;
    }
    for (const auto& [name, value] : headers)
      if (name == "content-length") result.total = std::strtoull(value.c_str(), nullptr, 10);
    if (result.total > settings.size_cap) return fail(Error{std::string(kTooLarge)});
    fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(Error{fill("Falha ao gravar o pacote: {}", {std::strerror(errno)})});
    return true;
  };
  request.on_body = [&](std::string_view chunk) {
    // Counted before the check, so the block that crosses the cap is never hashed or written. This
    // is the limit that holds when the server declares no length or sends more than it declared.
    result.received += chunk.size();
    if (result.received > settings.size_cap) return fail(Error{std::string(kTooLarge)});
    digest.update(chunk);
    const char* data = chunk.data();
    std::size_t left = chunk.size();
    while (left > 0) {
      // write may take only part of the block: of 16,384 bytes it might store 10,000, and the loop
      // then offers the remaining 6,384. A call interrupted by a signal before storing anything is
      // repeated.
      const ssize_t n = ::write(fd, data, left);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(Error{fill("Falha ao gravar o pacote: {}", {std::strerror(errno)})});
      data += n;
      left -= static_cast<std::size_t>(n);
    }
    // Maps the download onto 5 to 80 percent, below the 82 of the check that follows: 50 MB of 100
    // MB gives 5 + 75 × 0.5 = 42.5. Without a declared length it stays at 5.
    const double percent = result.total == 0 ? 5.0 : 5.0 + 75.0 * static_cast<double>(result.received) /
                                                                static_cast<double>(result.total);
    progress(progress_record("baixando", percent, result.received, result.total, "Baixando os componentes"));
    return true;
  };

  auto response = client.perform(request);
  const bool opened = fd >= 0;
  // close can report a write error that was held back until then. It counts only when nothing
  // failed earlier, so it does not replace the first cause.
  if (opened && ::close(fd) != 0 && response.ok() && !failure)
    failure = Error{fill("Falha ao gravar o pacote: {}", {std::strerror(errno)})};
  // failure and bad_status are examined before the response, because a transfer stopped by a
  // callback has its real cause there and not in the client's error.
  if (failure) {
    if (failure->message == kTooLarge && opened) ::unlink(target.c_str());
    return *failure;
  }
  if (bad_status != 0) return Error{fill("Falha ao baixar os componentes: {}", {status_text(bad_status)})};
  if (!response.ok()) {
    const auto& error = response.error();
    if (!opened) return Error{fill("Falha ao baixar os componentes: {}", {http_failure_text(error)})};
    return Error{fill("Falha no download: {}", {http_failure_text(error)})};
  }
  const long status = response.response().status;
  if (status < 200 || status > 299) return Error{fill("Falha ao baixar os componentes: {}", {status_text(status)})};
  if (!opened) {  // an empty body never reached the file
    fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return Error{fill("Falha ao gravar o pacote: {}", {std::strerror(errno)})};
    ::close(fd);
  }
  result.digest_hex = digest.hex();
  return result;
}

// Reads the manifest into memory. No on_headers is set, so the body of an error page is collected
// as well, up to the cap, and discarded once the status is checked.
Result<std::string> fetch_manifest(http::Client& client, const InstallSettings& settings) {
  http::Request request;
  request.url = settings.cdn.base + "/uploader-tools/manifest.json";
  follow_redirects_on_cdn(request, settings.cdn.host);
  std::string body;
  bool too_large = false;
  request.on_body = [&](std::string_view chunk) {
    // Written as a subtraction that cannot wrap, since body never exceeds the cap. With 1,048,000
    // of the 1,048,576 bytes held, 576 are left and a block of 577 stops the transfer.
    if (chunk.size() > kManifestSizeCap - body.size()) {
      too_large = true;
      return false;
    }
    body.append(chunk);
    return true;
  };
  auto response = client.perform(request);
  if (too_large)
    return Error{fill("Não foi possível consultar os componentes: {}", {"lista de componentes grande demais"})};
  if (!response.ok())
    return Error{fill("Não foi possível consultar os componentes: {}", {http_failure_text(response.error())})};
  const long status = response.response().status;
  if (status < 200 || status > 299)
    return Error{fill("Não foi possível consultar os componentes: {}", {status_text(status)})};
  return body;
}

// installed.json goes through a file beside it, so a failed write never leaves half a marker.
void write_marker(const std::filesystem::path& dir, const std::string& version) {
  const Json marker = {{"version", version}};
  const std::string text = marker.dump();
  const auto temp = dir / ".installed.json.tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  // Anything short of the whole text counts as failed. The function reports nothing, so a marker
  // that cannot be written does not fail the installation; the temporary file is removed and an
  // earlier marker stays.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (::close(fd) == 0 && written && ::rename(temp.c_str(), (dir / "installed.json").c_str()) == 0) return;
  ::unlink(temp.c_str());
}

// Checks that a program was extracted and makes it executable, since copy_entry creates files
// without execute permission. The name comes from the manifest and is checked before the path
// built from it is touched.
Result<void> prepare_program(const std::filesystem::path& path, const std::string& name) {
  if (!is_single_file_name(name) || !path_exists(path)) return Error{fill("O pacote não trouxe o {}.", {name})};
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Error{fill("Falha ao ler as permissões: {}", {std::strerror(errno)})};
  if (::chmod(path.c_str(), 0755) != 0) return Error{fill("Falha ao ajustar as permissões: {}", {std::strerror(errno)})};
  return success();
}

// Removes the tmp folder when an installation ends, however it ends: tmp only ever holds what one
// run downloads and stages, and a partial package can be hundreds of megabytes.
class TmpRemover {
 public:
  explicit TmpRemover(std::filesystem::path tmp) : m_tmp(std::move(tmp)) {}
  ~TmpRemover() {
    std::error_code ignored;
    std::filesystem::remove_all(m_tmp, ignored);
  }
  TmpRemover(const TmpRemover&) = delete;
  TmpRemover& operator=(const TmpRemover&) = delete;

 private:
  std::filesystem::path m_tmp;
};

std::mutex& install_lock() {
  static std::mutex lock;
  return lock;
}

// Performs the steps in a fixed order and returns at the first that fails. It relies on
// install_tools for the lock and for clearing tmp on each of these returns. For a correctly
// declared length the reported percentages rise through 2, 5 to 80, 82, 86, 94 and 100.
Result<void> run_install(const InstallSettings& settings, const ProgressSink& progress) {
  progress(progress_record("manifesto", 2, 0, 0, "Consultando os componentes disponíveis"));
  auto client = http::Client::create(settings.client_options);
  if (!client) return client.error();

  auto body = fetch_manifest(**client, settings);
  if (!body) return body.error();
  auto manifest = parse_manifest(*body);
  if (!manifest) return Error{fill("Lista de componentes inválida: {}", {manifest.error().message})};
  auto found = manifest->platforms.find(settings.platform);
  if (found == manifest->platforms.end())
    return Error{fill("Ainda não há um pacote de componentes publicado para esta máquina ({}).", {settings.platform})};
  const ManifestEntry& entry = found->second;
  if (auto r = validate_package_url(entry.url, settings.cdn.host); !r) return r;
  // Downloaded programs run (the validation below) only after their digest matched.
  if (!entry.sha256) return Error{fill("Lista de componentes inválida: {}", {"sha256 ausente"})};

  const auto& dir = settings.tools_dir;
  const auto tmp = dir / "tmp";
  if (auto r = make_dirs(tmp); !r) return r;
  const auto package = tmp / "pacote.zip";
  auto download = download_package(**client, settings, entry.url, package, progress);
  if (!download) return download.error();
  const auto received = download->received;
  const auto total = download->total;

  progress(progress_record("verificando", 82, received, total, "Conferindo a assinatura do pacote"));
  if (!digest_matches(download->digest_hex, *entry.sha256)) {
    ::unlink(package.c_str());
    return Error{"O pacote baixado não confere com a assinatura publicada."};
  }

  // The programs are extracted, prepared and tried in a staging folder, and only then renamed
  // over the installed pair: a failing step never leaves a mixed pair in bin, and a running
  // ffmpeg is never rewritten in place.
  progress(progress_record("extraindo", 86, received, total, "Instalando os componentes"));
  const auto stage = tmp / "stage";
  std::error_code ignored;
  // A program left here by an interrupted run would satisfy prepare_program even when the new
  // package lacks it, so the stage is cleared first.
  std::filesystem::remove_all(stage, ignored);
  if (auto r = make_dirs(stage); !r) return r;
  // With the default cap the two programs together may extract to 4 × 419,430,400 = 1,677,721,600
  // bytes.
  if (auto r = install_package_zip(package, stage, entry.ffmpeg, entry.ffprobe, kExtractRatio * settings.size_cap); !r)
    return r;
  ::unlink(package.c_str());
  if (auto r = prepare_program(stage / entry.ffmpeg, entry.ffmpeg); !r) return r;
  if (auto r = prepare_program(stage / entry.ffprobe, entry.ffprobe); !r) return r;
  // The manifest may give the programs other names; the later steps rely on the fixed ones. With
  // the default names source and target are equal and the move does nothing.
  if (auto r = move_into_place(stage / entry.ffmpeg, stage / "ffmpeg"); !r) return r;
  if (auto r = move_into_place(stage / entry.ffprobe, stage / "ffprobe"); !r) return r;

  progress(progress_record("validando", 94, received, total, "Conferindo a instalação"));
  if (!probe_tool_version(stage / "ffmpeg") || !probe_tool_version(stage / "ffprobe")) {
    std::filesystem::remove_all(dir, ignored);
    return Error{std::string(kDidNotRun)};
  }
  const auto bin = dir / "bin";
  if (auto r = make_dirs(bin); !r) return r;
  // rename cannot cross file systems; stage and bin both lie under the tools folder. The marker is
  // written after both renames, so the new version is not recorded while one program is still to
  // be moved.
  if (auto r = move_into_place(stage / "ffmpeg", bin / "ffmpeg"); !r) return r;
  if (auto r = move_into_place(stage / "ffprobe", bin / "ffprobe"); !r) return r;
  write_marker(dir, manifest->version);

  progress(progress_record("pronto", 100, received, total, "Componentes instalados"));
  return success();
}

}  // namespace

Result<CdnOrigin> configured_cdn() {
#ifdef VAMOLI_TEST_HOOKS
  // Test builds may point the installer at a loopback fake.
  if (const char* base = std::getenv("VAMOLI_TEST_TOOLS_CDN"); base != nullptr && *base != '\0') {
    if (auto origin = origin_of(base)) return *origin;
  }
#endif
  // Parsing without exceptions turns malformed text into a discarded value, which is not an
  // object, so it ends in the same message as a missing or unusable "cdn" entry.
  const Json config = Json::parse(fw::generate_context().page_config_json, nullptr, false);
  if (config.is_object())
    if (auto it = config.find("cdn"); it != config.end() && it->is_string())
      if (auto origin = origin_of(it->get<std::string>())) return *origin;
  return Error{fill("Não foi possível consultar os componentes: {}", {"endereço da rede de distribuição ausente"})};
}

http::ClientOptions installer_client_options() {
  http::ClientOptions options;
  options.connect_timeout = std::chrono::seconds(20);
#ifdef VAMOLI_TEST_HOOKS
  if (const char* ca = std::getenv("VAMOLI_TEST_CA_FILE"); ca != nullptr && *ca != '\0') options.extra_ca_file = ca;
#endif
  return options;
}

Result<void> install_tools(const InstallSettings& settings, const ProgressSink& progress) {
  // Two installations would share tmp/pacote.zip and the staging folder.
  std::lock_guard hold(install_lock());
  // Also clears what a run cut short by the end of the process left behind.
  TmpRemover remove_tmp(settings.tools_dir / "tmp");
  // Locals are destroyed in reverse order, so tmp is removed while the lock is still held and the
  // next installation cannot lose its own files to this removal.
  return run_install(settings, progress);
}

}  // namespace vamoli::mediatools
