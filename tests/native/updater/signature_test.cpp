/*
 * Checks signature files and public keys in the minisign format. Most cases start from a good
 * signature made with a fresh test key, change one part of it and compare the verdict of parsing
 * and verifying with the expected one. A last test signs with the minisign program itself, so that
 * the test signer and the verifier cannot agree on a mistake of their own. That test needs
 * minisign on the path and the key files of the test profile.
 */
#include "framework/update/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdio>

#include "framework/context.h"
#include "loopback.h"
#include "support.h"

namespace vamoli::fw::update {
namespace {

using testing::SigningKey;

// The span points into the caller's text without copying it, so the text must outlive the call
// that uses it.
std::span<const unsigned char> bytes(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Runs the two steps in the order they need: the signature is filled by parsing, and verification
// is reached only when that gave Valid. A verdict in the table may therefore come from either
// step.
Verdict check(const PublicKey& key, std::string_view signature_text, std::string_view package) {
  SignatureFile signature;
  if (auto parsed = parse_signature(signature_text, signature); parsed != Verdict::Valid) return parsed;
  return verify_package(key, signature, bytes(package));
}

// Replaces one line of a signature file.
std::string with_line(const std::string& text, std::size_t index, const std::string& line) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Only lines that end in a newline are collected, so text after the last newline would be
  // dropped. The files made by sign end with one and lose nothing.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // at() throws when the file has fewer lines than expected, instead of writing outside the list.
  lines.at(index) = line;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Skips index newlines to find the line, then decodes it. The line must exist and end with a
// newline.
std::string decoded_line(const std::string& text, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  std::string b64 = text.substr(start, text.find('\n', start) - start);
  // Base64 text is longer than what it encodes, so its length is room enough. The real length is
  // known only after decoding, and the string is then cut to it.
  std::string out(b64.size(), '\0');
  std::size_t length = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), b64.data(), b64.size(), nullptr, &length,
                    nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(length);
  return out;
}

TEST(Signature, TheCheckTable) {
  SigningKey key, other;
  auto public_key = parse_configured_key(key.configured());
  ASSERT_TRUE(public_key);
  const std::string package = "the package bytes\x01\x02";
  const std::string good = testing::sign(key, package);
  const std::string legacy = testing::sign(key, package, {.algorithm = 'd'});

  // The same signature line with another algorithm name, or another key id.
  auto line = decoded_line(good, 1);
  // The decoded line holds "E", the algorithm letter, the key id and then the signature, so index
  // 1 is the letter.
  auto renamed = [&](char second) {
    auto changed = line;
    changed[1] = second;
    return with_line(good, 1, testing::base64(changed));
  };
  auto rekeyed = line;
  // Flips one bit in the first byte of the key id. The signature does not cover the id, so only
  // the comparison of ids can refuse this file.
  rekeyed[2] ^= 0x01;

  // A key of the same id but other key material: the signature itself must fail.
  SigningKey impostor;
  impostor.id = key.id;

  struct Case {
    const char* name;
    std::string signature;
    std::string package;
    Verdict want;
  };
  for (const auto& c : std::vector<Case>{
           {"valid, prehashed", good, package, Verdict::Valid},
           {"valid, legacy", legacy, package, Verdict::Valid},
           {"tampered package", good, package + "!", Verdict::BadSignature},
           {"tampered package, legacy", legacy, "The package bytes\x01\x02", Verdict::BadSignature},
           {"tampered trusted comment", with_line(good, 2, "trusted comment: version:9.9.9"), package,
            Verdict::BadTrustedComment},
           {"untrusted comment changed", with_line(good, 0, "untrusted comment: anything"), package, Verdict::Valid},
           {"wrong key id", with_line(good, 1, testing::base64(rekeyed)), package, Verdict::WrongKeyId},
           {"signed by another key", testing::sign(other, package), package, Verdict::WrongKeyId},
           {"same key id, other key", testing::sign(impostor, package), package, Verdict::BadSignature},
           {"wrong algorithm", renamed('X'), package, Verdict::UnknownAlgorithm},
           {"unknown second letter", renamed('x'), package, Verdict::UnknownAlgorithm},
           {"prehashed relabelled legacy", renamed('d'), package, Verdict::BadSignature},
           {"bad base64", with_line(good, 1, "RUSj*not base64*"), package, Verdict::BadEncoding},
           {"short signature", with_line(good, 1, testing::base64("ED12345678")), package, Verdict::BadEncoding},
           {"bad global signature encoding", with_line(good, 3, "AAAA"), package, Verdict::BadEncoding},
           {"no trusted comment line", with_line(good, 2, "comment: version:0.2.21"), package, Verdict::BadEncoding},
           {"not a signature file", "hello", package, Verdict::BadEncoding},
           {"empty", "", package, Verdict::BadEncoding}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(*public_key, c.signature, c.package), c.want);
  }
}

TEST(Signature, PublicKeysAreReadStrictly) {
  SigningKey key;
  ASSERT_TRUE(parse_public_key_file(key.public_file()));
  // A key is 42 bytes: "Ed", 8 bytes of id and 32 of key. The last two texts have the full length,
  // so only the comment prefix or the letters "ED" can be what refuses them.
  for (const std::string& text : {std::string(""), std::string("untrusted comment: x\n"),
                                  "untrusted comment: x\n" + testing::base64("Ed12345678"),
                                  "comment: x\n" + testing::base64("Ed" + std::string(40, 'k')),
                                  "untrusted comment: x\n" + testing::base64("ED" + std::string(40, 'k'))}) {
    EXPECT_FALSE(parse_public_key_file(text)) << text;
  }
  EXPECT_FALSE(parse_configured_key("not base64!"));
}

// The test profile's key is the one in tests/fakes/keys; what Debian's minisign signs with it
// verifies here, in both of its algorithms.
TEST(Signature, AgreesWithMinisign) {
  auto configured = parse_configured_key(generate_context().updater_pubkey);
  ASSERT_TRUE(configured);
  auto from_file = parse_public_key_file(testing::read_file(VAMOLI_TEST_KEYS_DIR "/e2e.pub"));
  ASSERT_TRUE(from_file);
  // The configured value is the base64 of a whole key file, so both ways of reading must end in
  // the same id and key.
  EXPECT_EQ(configured->key_id, from_file->key_id);
  EXPECT_EQ(configured->key, from_file->key);

  testing::TempDir dir;
  const std::string package = std::string(100000, 'x') + "end";
  testing::write_file(dir.path + "/package.tar.gz", package);
  for (const char* legacy : {"", "-l"}) {
    // An empty string passes no flag, which leaves minisign at its prehashed default, while -l
    // asks for the legacy form.
    SCOPED_TRACE(*legacy ? "legacy" : "prehashed");
    // With standard input at /dev/null the program cannot stop and wait for typed input. The
    // signature is written beside the package with .minisig added, so the second pass replaces the
    // first one's.
    std::string command = std::string("minisign -S -q ") + legacy + " -s " VAMOLI_TEST_KEYS_DIR "/e2e.key -m '" +
                          dir.path + "/package.tar.gz' -t 'version:0.2.99' </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto text = testing::read_file(dir.path + "/package.tar.gz.minisig");
    EXPECT_EQ(check(*configured, text, package), Verdict::Valid);
    EXPECT_EQ(check(*configured, text, package + "\n"), Verdict::BadSignature);
  }
}

}  // namespace
}  // namespace vamoli::fw::update
