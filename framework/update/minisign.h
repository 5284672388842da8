#pragma once
// Minisign signatures of update packages, checked with libsodium: the public key of the
// configuration, the four-line signature file, the package signature ("Ed" over the package
// itself, "ED" over its BLAKE2b-512 digest) and the global signature over the package signature
// followed by the trusted comment.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vamoli::fw::update {

using KeyId = std::array<unsigned char, 8>;
using Ed25519Signature = std::array<unsigned char, 64>;
using Blake2bDigest = std::array<unsigned char, 64>;

struct PublicKey {
  KeyId key_id{};
  std::array<unsigned char, 32> key{};
};

enum class Algorithm { Legacy /* "Ed" */, Prehashed /* "ED" */ };

struct SignatureFile {
  Algorithm algorithm = Algorithm::Prehashed;
  KeyId key_id{};
  Ed25519Signature signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  Ed25519Signature global_signature{};
};

enum class Verdict { Valid, BadEncoding, UnknownAlgorithm, WrongKeyId, BadSignature, BadTrustedComment };

// English, for the log: why a signature was refused.
std::string_view describe(Verdict verdict);

// The configuration's form: the base64 text of the two-line public-key file.
std::optional<PublicKey> parse_configured_key(std::string_view base64_file);
// The two-line public-key file itself.
std::optional<PublicKey> parse_public_key_file(std::string_view text);

// BadEncoding or UnknownAlgorithm when the text is not a signature file we can check.
Verdict parse_signature(std::string_view text, SignatureFile& out);

// BLAKE2b-512 of a package, fed block by block while it downloads.
class PackageDigest {
 public:
  PackageDigest();
  void update(std::span<const unsigned char> bytes);
  Blake2bDigest finish();

 private:
  alignas(64) unsigned char m_state[384];
};

// signed_bytes is the package for Algorithm::Legacy and its digest for Algorithm::Prehashed.
// The key id is checked first, then the package signature, then the trusted comment's.
Verdict verify(const PublicKey& key, const SignatureFile& signature, std::span<const unsigned char> signed_bytes);

// The whole check of a package held in memory (hashes it first when the signature is prehashed).
Verdict verify_package(const PublicKey& key, const SignatureFile& signature, std::span<const unsigned char> package);

}  // namespace vamoli::fw::update
