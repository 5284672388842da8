/*
 * Looks for a newer package and fetches it, with every failure returned as an Error. The check
 * reads the feed and lets choose_offer compare it with the baseline. The download first settles
 * what the offer's signature text alone can tell, then streams the package through one sink into a
 * TempFile. The signature's algorithm decides how the end is verified: against a digest built up
 * while streaming, or against the finished file mapped into memory.
 */
#include "framework/update/updates.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>


#include "framework/update/minisign.h"
#include "framework/update/temp_file.h"

namespace vamoli::fw::update {

namespace {

Error refused(Verdict verdict) { return Error{std::string("signature refused: ") + std::string(describe(verdict))}; }

// The downloaded package's file, in a private folder.
Result<void> create_package_file(TempFile& file, const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The mode is set on a folder that already existed too, so one left open by an earlier run
  // becomes private again.
  if (ec || ::chmod(dir.c_str(), 0700) != 0) return Error{"cannot prepare the download folder"};
  return file.create((dir / "package-XXXXXX").string());
}

// "Ed" signs the package itself: it is checked through a read-only mapping, never a second copy.
Verdict verify_mapped(const PublicKey& key, const SignatureFile& signature, int fd, std::uint64_t size) {
  // mmap rejects a length of zero, so an empty package is verified as an empty span.
  if (size == 0) return verify(key, signature, {});
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  // A failed mapping counts as a refusal: without the bytes nothing can be verified.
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
  // Compared apart from the verification, so that the log tells a different key from a damaged
  // package.
  if (signature.key_id != key->key_id) return refused(Verdict::WrongKeyId);
  // A good signature shows who signed, not which version: an older package under the same key
  // would pass for a newer one without this.
  if (!names_version(signature.trusted_comment, offer.version))
    return Error{"signature refused: its trusted comment does not name version " + offer.version};

  TempFile file;
  if (auto made = create_package_file(file, staging_dir); !made) return Error{made.error()};
  PackageDigest digest;
  const bool prehashed = signature.algorithm == Algorithm::Prehashed;
  DownloadSink sink;
  sink.started = events.started;
  // Each block is written before it is hashed or reported, so a failed write never counts as
  // progress. Progress receives the block's length, not a running total.
  sink.block = [&](const unsigned char* data, std::size_t size) {
    if (!file.write(data, size)) return false;
    if (prehashed) digest.update({data, size});
    if (events.progress) events.progress(size);
    return true;
  };
  auto size = download(offer.entry.url, settings.package_cap, settings.transfer, sink);
  if (!size) return Error{"package: " + size.error().message};
  // Tells that the transfer ended, not that the package was accepted: the signature is checked
  // after it.
  if (events.finished) events.finished();

  Verdict verdict = prehashed ? verify(*key, signature, digest.finish()) : verify_mapped(*key, signature, file.fd(), *size);
  if (verdict != Verdict::Valid) return refused(verdict);
  // Reached only with a Valid verdict; until then the file belongs to the local TempFile.
  return file.keep();
}

}  // namespace vamoli::fw::update
