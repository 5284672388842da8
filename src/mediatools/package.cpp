// The pure parts of the installer: manifest, package URL, digest, extraction and renames.
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "command/command.h"
#include "framework/owners.h"
#include "framework/platform_key.h"
#include "framework/text.h"
#include "mediatools/install.h"
#include "mediatools/tools.h"

namespace vamoli::mediatools {

namespace {

using CurlUrl = std::unique_ptr<CURLU, Freer<&curl_url_cleanup>>;
using ZipArchive = std::unique_ptr<zip_t, Freer<&zip_discard>>;
using ZipFile = std::unique_ptr<zip_file_t, Freer<&zip_fclose>>;

constexpr std::string_view kBadPackage = "Pacote de componentes inválido: {}";
constexpr std::size_t kCopyBuffer = 256 << 10;

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Only url is required. A missing sha256 is accepted here and refused by run_install, so it
// matters only for the platform being installed. For the two names the outer test catches a wrong
// field and the inner one an absent name, which keeps the default from ManifestEntry.
Result<ManifestEntry> parse_entry(const Json& value) {
  if (!value.is_object()) return lib::invalid_type(value, "struct ManifestEntry");
  ManifestEntry entry;
  auto url = lib::string_field(value, "url");
  if (!url) return url.error();
  entry.url = std::move(*url);
  auto sha = lib::optional_string_field(value, "sha256");
  if (!sha) return sha.error();
  entry.sha256 = std::move(*sha);
  auto ffmpeg = lib::optional_string_field(value, "ffmpeg");
  if (!ffmpeg) return ffmpeg.error();
  if (*ffmpeg) entry.ffmpeg = std::move(**ffmpeg);
  auto ffprobe = lib::optional_string_field(value, "ffprobe");
  if (!ffprobe) return ffprobe.error();
  if (*ffprobe) entry.ffprobe = std::move(**ffprobe);
  return entry;
}

std::string zip_error_text(zip_error_t* error) { return zip_error_strerror(error); }

// The file name of an entry: what follows its last "/" or "\".
std::string_view entry_file_name(std::string_view name) {
  auto cut = name.find_last_of("/\\");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// Loops because write may accept less than it was given. The error is the bare system text;
// copy_entry puts the program's name in front of it.
Result<void> write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{std::strerror(errno)};
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return success();
}

constexpr std::string_view kTooLarge = "O pacote de componentes veio maior do que o esperado.";

// Decompresses one entry into target. budget is shared by the entries of one extraction: each
// block is subtracted before it is written, so two programs cannot each use the full allowance.
// buffer is the caller's, reused from entry to entry.
Result<void> copy_entry(zip_t* archive, zip_uint64_t index, const std::filesystem::path& target,
                        std::string_view name, std::vector<char>& buffer, std::uint64_t& budget) {
  ZipFile file(zip_fopen_index(archive, index, 0));
  if (!file) return Error{fill(kBadPackage, {zip_error_text(zip_get_error(archive))})};
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Error{fill("Falha ao instalar {}: {}", {name, std::strerror(errno)})};
  Result<void> outcome = success();
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
    if (n < 0) {  // a damaged stream, or a CRC that does not match at the end of the entry
      outcome = Error{fill("Falha ao ler o pacote: {}", {zip_error_text(zip_file_get_error(file.get()))})};
      break;
    }
    if (n == 0) break;
    // The declared sizes were within the budget, but a damaged or crafted entry may inflate past
    // what it declares before its CRC is checked.
    if (static_cast<std::uint64_t>(n) > budget) {
      outcome = Error{std::string(kTooLarge)};
      break;
    }
    budget -= static_cast<std::uint64_t>(n);
    if (auto w = write_all(fd, buffer.data(), static_cast<std::size_t>(n)); !w) {
      outcome = Error{fill("Falha ao instalar {}: {}", {name, w.error().message})};
      break;
    }
  }
  // A close that fails can be the first sign of a lost write, but an error already recorded is
  // kept.
  if (::close(fd) != 0 && outcome) outcome = Error{fill("Falha ao instalar {}: {}", {name, std::strerror(errno)})};
  // Only the over-budget case, recognised by its message, deletes the file here. After other
  // failures the partial file stays in the destination; during an installation that lies under
  // tmp, which is removed at the end.
  if (!outcome && outcome.error().message == kTooLarge) ::unlink(target.c_str());
  return outcome;
}

}  // namespace

std::string_view platform_key() { return fw::platform_key(); }

// Fields other than version and platforms are ignored. A malformed entry fails the whole manifest,
// even one for another platform; an empty platforms object passes and is noticed only when
// run_install looks up its key.
Result<Manifest> parse_manifest(std::string_view text) {
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) return Error{"expected a JSON document"};
  if (!doc.is_object()) return lib::invalid_type(doc, "struct Manifest");
  Manifest manifest;
  auto version = lib::string_field(doc, "version");
  if (!version) return version.error();
  manifest.version = std::move(*version);
  auto platforms = doc.find("platforms");
  if (platforms == doc.end()) return Error{"missing field `platforms`"};
  if (!platforms->is_object()) return lib::invalid_type(*platforms, "a map");
  for (const auto& [key, value] : platforms->items()) {
    auto entry = parse_entry(value);
    if (!entry) return entry.error();
    manifest.platforms.insert_or_assign(key, std::move(*entry));
  }
  return manifest;
}

Result<void> validate_package_url(std::string_view url, std::string_view cdn_host) {
  CurlUrl handle(curl_url());
  const std::string text(url);
  // The flag lets unsupported schemes parse, so they reach the HTTPS message below instead of
  // being called an invalid address. Text with no scheme at all fails here.
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return Error{"Endereço do pacote inválido."};
  char* scheme = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return Error{"Endereço do pacote inválido."};
  const std::string scheme_text = lower(scheme);
  curl_free(scheme);
  if (scheme_text != "https") return Error{"O download dos componentes exige HTTPS."};
  std::string host;
  char* host_part = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_HOST, &host_part, 0) == CURLUE_OK) {
    host = lower(host_part);
    curl_free(host_part);
  }
  // The whole name is compared: for host "cdn.example", "a.cdn.example" is refused. cdn_host must
  // already be lower case, as origin_of delivers it, because only the URL's side is lowered here.
  if (host != cdn_host) return Error{fill("Origem não autorizada para os componentes: {}", {host})};
  return success();
}

bool digest_matches(std::string_view computed_hex, std::string_view published) {
  const auto expected = trim_blanks(published);
  // Comparing lengths first makes an empty or truncated digest fail, and keeps the loop's index
  // valid for both strings.
  if (expected.size() != computed_hex.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(expected[i])) != std::tolower(static_cast<unsigned char>(computed_hex[i])))
      return false;
  return true;
}

bool is_single_file_name(std::string_view name) {
  // The name is later joined to the staging folder, so separators and the two dot names are
  // refused: "bin/ffmpeg" fails, while plain "ffmpeg" still matches an entry stored as bin/ffmpeg.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

// Goes through the entries twice: first to add up the declared sizes, then to extract. A wanted
// program that is absent is no error here; prepare_program reports it. If two entries share a
// wanted file name, both are charged to the budget and the later one overwrites the earlier.
Result<void> install_package_zip(const std::filesystem::path& package, const std::filesystem::path& dest,
                                 std::string_view ffmpeg_name, std::string_view ffprobe_name,
                                 std::uint64_t max_extracted) {
  if (const int fd = ::open(package.c_str(), O_RDONLY | O_CLOEXEC); fd < 0) {
    return Error{fill("Falha ao abrir o pacote: {}", {std::strerror(errno)})};
  } else {
    ::close(fd);
  }
  int code = 0;
  ZipArchive archive(zip_open(package.c_str(), ZIP_RDONLY, &code));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text belongs to the error object, so it is copied before zip_error_fini releases it.
    auto text = zip_error_text(&error);
    zip_error_fini(&error);
    return Error{fill(kBadPackage, {text})};
  }

  const bool ffmpeg_valid = is_single_file_name(ffmpeg_name);
  const bool ffprobe_valid = is_single_file_name(ffprobe_name);
  std::vector<char> buffer(kCopyBuffer);
  std::uint64_t budget = max_extracted;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  // What the wanted entries declare is checked before anything is written.
  std::uint64_t declared = 0;
  // With a limit of 1,677,721,600 bytes, two programs declaring 900,000,000 each reach
  // 1,800,000,000 at the second, and the package is refused with no file created. An entry without
  // a declared size is passed over here; budget limits it during the copy.
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0 ||
        (st.valid & ZIP_STAT_SIZE) == 0)
      continue;
    const auto file_name = entry_file_name(st.name);
    if ((ffmpeg_valid && file_name == ffmpeg_name) || (ffprobe_valid && file_name == ffprobe_name)) {
      declared += st.size;
      if (declared > max_extracted) return Error{std::string(kTooLarge)};
    }
  }
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), index, 0, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0)
      return Error{fill(kBadPackage, {zip_error_text(zip_get_error(archive.get()))})};
    const std::string_view name = st.name;
    // Only stored and deflated entries without encryption are taken, as the package format has it.
    const bool method_ok = st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE;
    // The check covers unneeded entries too: one encrypted text file refuses the whole package.
    const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE;
    if (!method_ok || encrypted)
      return Error{fill(kBadPackage, {encrypted ? "entrada cifrada" : "método de compressão não suportado"})};
    if (name.ends_with('/') || name.ends_with('\\')) continue;
    const auto file_name = entry_file_name(name);
    const bool wanted = (ffmpeg_valid && file_name == ffmpeg_name) || (ffprobe_valid && file_name == ffprobe_name);
    if (!wanted) {
      // Opening it still checks that its local header is sound.
      ZipFile probe(zip_fopen_index(archive.get(), index, 0));
      if (!probe) return Error{fill(kBadPackage, {zip_error_text(zip_get_error(archive.get()))})};
      continue;
    }
    // Only the bare file name reaches the target, so folders inside the archive are dropped and
    // the file lands directly in dest.
    if (auto r = copy_entry(archive.get(), index, dest / std::string(file_name), file_name, buffer, budget); !r) return r;
  }
  return success();
}

// A missing source counts as success, so callers must establish by other means that the file
// exists, as run_install does through prepare_program and the version probe. The path comparison
// is textual: links are not resolved.
Result<void> move_into_place(const std::filesystem::path& source, const std::filesystem::path& target) {
  if (source == target || source.lexically_normal() == target.lexically_normal()) return success();
  if (!path_exists(source)) return success();
  if (::rename(source.c_str(), target.c_str()) != 0)
    return Error{fill("Falha ao instalar o componente: {}", {std::strerror(errno)})};
  return success();
}

Json progress_record(std::string_view stage, double percent, std::uint64_t received, std::uint64_t total,
                     std::string_view message) {
  Json record = Json::object();
  record["stage"] = stage;
  // JSON has no NaN or infinity. The clamp matters when a server sends more than it declared: 200
  // bytes received of 100 gives 5 + 75 × 2 = 155, reported as 100.
  if (std::isfinite(percent)) {
    record["percent"] = std::clamp(percent, 0.0, 100.0);
  } else {
    record["percent"] = nullptr;
  }
  record["receivedBytes"] = received;
  record["totalBytes"] = total;
  record["message"] = message;
  return record;
}

}  // namespace vamoli::mediatools
