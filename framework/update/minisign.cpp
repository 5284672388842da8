/*
 * Reads minisign public keys and signature files and checks packages against them. The parsers
 * split the text into lines, decode the base64 ones and copy fixed byte ranges into plain structs,
 * which verify then compares and checks. A package goes whole to verify_package, or block by block
 * through a PackageDigest whose result is handed to verify. A SignatureFile is fit for either only
 * after parse_signature answered Valid.
 */
#include "framework/update/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace vamoli::fw::update {

namespace {

// m_state is a plain byte array that the methods cast to libsodium's state type, so it must be
// large enough for it.
static_assert(sizeof(crypto_generichash_state) <= 384, "PackageDigest keeps the BLAKE2b state inline");

// The blank at the end belongs to the prefix: a line that stops at the colon is refused.
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

void init_sodium() {
  // Idempotent and thread-safe; it only fails when the system has no source of randomness, which
  // verification does not need.
  if (sodium_init() < 0) return;
}

// Strict standard base64 with padding; no blanks inside.
std::optional<std::vector<unsigned char>> decode_base64(std::string_view text) {
  init_sodium();
  // Four characters decode to at most three bytes, and the extra 3 covers a remainder of the
  // division. A key line of 56 characters gets room for 45 bytes and uses 42.
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Because an end pointer is passed, the decoder reports success even when it stops at a foreign
  // character. Comparing end with the text's end is what refuses such input.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

// The file's lines without their line ends ("\n" or "\r\n"); a last empty line is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into text, which has to outlive them. "a\r\nb\n" gives "a" and "b", but an
  // empty line in between is kept and so upsets the callers' line counts.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// N comes from the destination, so the caller must have checked that from holds that many bytes.
template <std::size_t N>
void copy_into(std::array<unsigned char, N>& to, const unsigned char* from) {
  std::memcpy(to.data(), from, N);
}

}  // namespace

std::string_view describe(Verdict verdict) {
  switch (verdict) {
    case Verdict::Valid: return "valid signature";
    case Verdict::BadEncoding: return "the signature is not a minisign signature file";
    case Verdict::UnknownAlgorithm: return "the signature uses an unknown algorithm";
    case Verdict::WrongKeyId: return "the signature was made with another key";
    case Verdict::BadSignature: return "the package does not match its signature";
    case Verdict::BadTrustedComment: return "the trusted comment does not match its signature";
  }
  return "?";
}

std::optional<PublicKey> parse_public_key_file(std::string_view text) {
  auto lines = lines_of(text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return std::nullopt;
  auto bytes = decode_base64(lines[1]);
  // The 42 bytes are a two-letter algorithm, the key id at offset 2 and the key at offset 10. The
  // size is tested first, which keeps the indexing in range.
  if (!bytes || bytes->size() != 2 + 8 + 32 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::nullopt;
  PublicKey key;
  copy_into(key.key_id, bytes->data() + 2);
  copy_into(key.key, bytes->data() + 10);
  return key;
}

// Base64 is undone twice: here for the whole file, then for its second line. The key is copied
// out, so the decoded buffer may go.
std::optional<PublicKey> parse_configured_key(std::string_view base64_file) {
  auto file = decode_base64(base64_file);
  if (!file) return std::nullopt;
  return parse_public_key_file(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
}

// out is written only once every check has passed; after any verdict but Valid it is unchanged.
Verdict parse_signature(std::string_view text, SignatureFile& out) {
  auto lines = lines_of(text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return Verdict::BadEncoding;
  auto signature = decode_base64(lines[1]);
  auto global = decode_base64(lines[3]);
  // 74 bytes for the package signature with its algorithm and key id, 64 for the bare global one.
  if (!signature || signature->size() != 2 + 8 + 64 || !global || global->size() != 64) return Verdict::BadEncoding;
  if ((*signature)[0] != 'E') return Verdict::UnknownAlgorithm;
  if ((*signature)[1] == 'd') out.algorithm = Algorithm::Legacy;
  else if ((*signature)[1] == 'D') out.algorithm = Algorithm::Prehashed;
  else return Verdict::UnknownAlgorithm;
  copy_into(out.key_id, signature->data() + 2);
  copy_into(out.signature, signature->data() + 10);
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  copy_into(out.global_signature, global->data());
  return Verdict::Valid;
}

PackageDigest::PackageDigest() {
  init_sodium();
  // No key, and 64 bytes of output, which must match the length finish asks for.
  crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(m_state), nullptr, 0, 64);
}

void PackageDigest::update(std::span<const unsigned char> bytes) {
  crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(m_state), bytes.data(), bytes.size());
}

// Ends the hash: neither update nor finish may follow, and another package needs a new object.
Blake2bDigest PackageDigest::finish() {
  Blake2bDigest digest{};
  crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(m_state), digest.data(), digest.size());
  return digest;
}

Verdict verify(const PublicKey& key, const SignatureFile& signature, std::span<const unsigned char> signed_bytes) {
  init_sodium();
  if (key.key_id != signature.key_id) return Verdict::WrongKeyId;
  if (crypto_sign_verify_detached(signature.signature.data(), signed_bytes.data(), signed_bytes.size(),
                                  key.key.data()) != 0)
    return Verdict::BadSignature;
  // The global signature covers the 64 signature bytes followed by the comment, so a comment of 20
  // bytes makes a message of 84. This ties the comment to this one signature: a comment taken from
  // another file fails.
  std::vector<unsigned char> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) != 0)
    return Verdict::BadTrustedComment;
  return Verdict::Valid;
}

// A caller that uses verify directly has to make this same choice of signed bytes.
Verdict verify_package(const PublicKey& key, const SignatureFile& signature, std::span<const unsigned char> package) {
  if (signature.algorithm == Algorithm::Legacy) return verify(key, signature, package);
  PackageDigest digest;
  digest.update(package);
  auto hash = digest.finish();
  return verify(key, signature, hash);
}

}  // namespace vamoli::fw::update
