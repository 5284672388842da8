#include "framework/update/updates.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/update/minisign.h"

namespace vamoli::fw::update {

namespace {

Error system_error(std::string what) { return Error{what + ": " + std::strerror(errno)}; }

Error refused(Verdict verdict) { return Error{std::string("signature refused: ") + std::string(describe(verdict))}; }

// The downloaded package: a private file that goes away unless it is handed on.
class PackageFile {
 public:
  ~PackageFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_path.empty()) ::unlink(m_path.c_str());
  }
  Result<void> create(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || ::chmod(dir.c_str(), 0700) != 0) return Error{"cannot prepare the download folder"};
    std::string pattern = (dir / "package-XXXXXX").string();
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0) return system_error("cannot create the download file");
    m_path = pattern;
    return success();
  }
  bool write(const unsigned char* data, std::size_t size) {
    while (size > 0) {
      ssize_t n = ::write(m_fd, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  int fd() const { return m_fd; }
  std::filesystem::path release() {
    ::close(m_fd);
    m_fd = -1;
    return std::exchange(m_path, {});
  }

 private:
  int m_fd = -1;
  std::string m_path;
};

// "Ed" signs the package itself: it is checked through a read-only mapping, never a second copy.
Verdict verify_mapped(const PublicKey& key, const SignatureFile& signature, int fd, std::uint64_t size) {
  if (size == 0) return verify(key, signature, {});
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) return Verdict::BadSignature;
  auto verdict = verify(key, signature, {static_cast<const unsigned char*>(map), size});
  ::munmap(map, size);
  return verdict;
}

}  // namespace

Result<std::optional<Offer>> check_for_update(const UpdateSettings& settings, std::string_view baseline) {
  auto text = fetch_text(settings.endpoint, kFeedSizeCap, settings.transfer);
  if (!text) return Error{"feed: " + text.error().message};
  auto feed = parse_feed(*text);
  if (!feed) return Error{feed.error()};
  return choose_offer(*feed, baseline, settings.platform);
}

Result<std::filesystem::path> download_package(const UpdateSettings& settings, const Offer& offer,
                                               const std::filesystem::path& staging_dir,
                                               const DownloadEvents& events) {
  auto key = parse_configured_key(settings.pubkey);
  if (!key) return Error{"the configured public key is not a minisign key"};
  SignatureFile signature;
  if (auto verdict = parse_signature(offer.entry.signature, signature); verdict != Verdict::Valid) return refused(verdict);
  if (signature.key_id != key->key_id) return refused(Verdict::WrongKeyId);
  if (!names_version(signature.trusted_comment, offer.version))
    return Error{"signature refused: its trusted comment does not name version " + offer.version};

  PackageFile file;
  if (auto made = file.create(staging_dir); !made) return Error{made.error()};
  PackageDigest digest;
  const bool prehashed = signature.algorithm == Algorithm::Prehashed;
  DownloadSink sink;
  sink.started = events.started;
  sink.block = [&](const unsigned char* data, std::size_t size) {
    if (!file.write(data, size)) return false;
    if (prehashed) digest.update({data, size});
    if (events.progress) events.progress(size);
    return true;
  };
  auto size = download(offer.entry.url, settings.package_cap, settings.transfer, sink);
  if (!size) return Error{"package: " + size.error().message};
  if (events.finished) events.finished();

  Verdict verdict = prehashed ? verify(*key, signature, digest.finish()) : verify_mapped(*key, signature, file.fd(), *size);
  if (verdict != Verdict::Valid) return refused(verdict);
  return file.release();
}

}  // namespace vamoli::fw::update
