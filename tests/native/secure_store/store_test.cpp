/*
 * Checks get_secret, set_secret and delete_secret against a map held in memory in place of a
 * system service. The tests seed the map, call a function, then compare its answer, the items left
 * behind or the log of touched keys. A secret is stored either as one plain item, or as a manifest
 * item (prefix plus count) whose pieces lie under the key with "__c0", "__c1" and so on added. An
 * empty log is the proof that a refusal came before the backend was read or written. Error texts
 * are compared whole, so rewording one in the store means changing it here too.
 */
#include "secure_store/store.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace vamoli::secure_store {
namespace {

// The store's rules against secrets held in memory, with switches for the service's failures.
class MemoryBackend final : public SecretBackend {
 public:
  std::map<std::string, std::string> items;
  std::vector<std::string> touched;  // every key read, written or erased, in order
  bool unreachable = false;
  bool fail_write = false;
  bool fail_erase = false;

  // Opening is not logged in touched, so a test can fail the open and still demand an empty log.
  Result<void> open() override {
    if (unreachable) return Error{"no Secret Service"};
    return success();
  }
  Result<std::optional<std::string>> read(const std::string& key) override {
    touched.push_back(key);
    auto it = items.find(key);
    // A missing key is a successful answer holding no value, which keeps "absent" apart from a
    // backend failure.
    if (it == items.end()) return std::optional<std::string>{};
    return std::optional<std::string>{it->second};
  }
  Result<void> write(const std::string& key, std::string_view value) override {
    // The key is logged before the failure switch is looked at, so a refused write still shows up
    // as an attempt.
    touched.push_back(key);
    if (fail_write) return Error{"locked"};
    items[key] = std::string(value);
    return success();
  }
  Result<bool> erase(const std::string& key) override {
    touched.push_back(key);
    if (fail_erase) return Error{"locked"};
    // map::erase returns 0 or 1 here, so false tells the caller that there was nothing under the
    // key.
    return items.erase(key) > 0;
  }
};

// The count is passed as text, not as a number, so that tests can also build malformed manifests
// such as prefix plus "2a".
std::string manifest(std::string_view count) { return std::string(kManifestPrefix) + std::string(count); }

const std::string kInvalidKey = "Identificador de segredo inválido.";

TEST(SecretKey, FollowsTheKeyRule) {
  struct Case {
    std::string key;
    bool valid;
  };
  // 160 bytes is the longest key accepted and 161 the first refused. The explicit length of 4
  // keeps the NUL inside the last key; built from the bare literal it would end at "nul" and be
  // valid.
  const Case cases[] = {
      {std::string(160, 'a'), true}, {std::string(161, 'a'), false}, {"session.current", true},
      {"synology.password.42", true}, {"A-z_0:9.", true}, {"", false}, {"has blank", false},
      {"a/b", false}, {"ç", false}, {"tab\t", false}, {std::string("nul\0", 4), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(valid_secret_key(c.key), c.valid);
    MemoryBackend backend;
    auto result = get_secret(backend, c.key);
    // The backend holds nothing, so a valid key answers ok with no value; only the key rule can
    // make this fail.
    EXPECT_EQ(result.ok(), c.valid);
    if (!c.valid) {
      EXPECT_EQ(result.error().message, kInvalidKey);
      EXPECT_TRUE(backend.touched.empty());
    }
  }
}

TEST(SecretManifest, ReadsTheCountGrammar) {
  struct Case {
    const char* count;
    std::optional<std::uint64_t> want;
  };
  // One leading plus sign and leading zeros are accepted, blanks and a minus are not.
  // 18446744073709551615 is the largest 64-bit unsigned value, and the number after it must be
  // refused, not wrapped round to 0.
  const Case cases[] = {
      {"0", 0}, {"2", 2}, {"+2", 2}, {"007", 7}, {"18446744073709551615", 18446744073709551615ull},
      {"", {}}, {"+", {}}, {"-", {}}, {"-1", {}}, {"2a", {}}, {" 2", {}}, {"2 ", {}}, {"++2", {}},
      {"+-2", {}}, {"18446744073709551616", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    auto n = parse_chunk_count(c.count);
    ASSERT_EQ(n.ok(), c.want.has_value());
    if (c.want) EXPECT_EQ(*n, *c.want);
    else EXPECT_EQ(n.error().message, "Manifesto de segredo inválido.");
  }
}

TEST(SecretGet, JoinsChunksUnderAManifest) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> items;
    std::string key = "k";
    std::optional<std::string> want;
    std::string error;
  };
  const std::string long_key(155, 'k');  // "__c0" makes 159 bytes, "__c10" 160, "__c100" 161
  // A missing chunk makes the whole secret absent, not an error and not a shortened text. A value
  // holding only part of the prefix is no manifest and comes back as plain text.
  const Case cases[] = {
      {"absent", {}, "k", std::nullopt},
      {"plain", {{"k", "valor"}}, "k", "valor"},
      {"empty manifest", {{"k", manifest("0")}}, "k", ""},
      {"three chunks", {{"k", manifest("+3")}, {"k__c0", "ab"}, {"k__c1", "c"}, {"k__c2", "de"}}, "k", "abcde"},
      {"chunk 1 of 3 missing", {{"k", manifest("3")}, {"k__c0", "ab"}, {"k__c2", "de"}}, "k", std::nullopt},
      {"bad count", {{"k", manifest("2a")}}, "k", std::nullopt, "Manifesto de segredo inválido."},
      {"prefix alone", {{"k", manifest("")}}, "k", std::nullopt, "Manifesto de segredo inválido."},
      {"prefix cut short", {{"k", std::string(kManifestPrefix.substr(0, 14))}}, "k",
       std::string(kManifestPrefix.substr(0, 14))},
      {"chunk key too long", {{long_key, manifest("101")}}, long_key, std::nullopt, kInvalidKey},
      {"invalid UTF-8", {{"k", "\xff"}}, "k", std::nullopt,
       "Não foi possível ler o segredo: the stored data is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBackend backend;
    backend.items = c.items;
    // Chunks 0 to 99 are supplied so that no gap can end the read early; chunk 100 is then the
    // first whose key is over the limit (155 + 6 = 161 bytes). The name is compared through
    // std::string because two char pointers would be compared by address.
    if (c.name == std::string("chunk key too long"))
      for (int i = 0; i < 100; ++i) backend.items[long_key + "__c" + std::to_string(i)] = "x";
    auto result = get_secret(backend, c.key);
    if (!c.error.empty()) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.error().message;
    // Comparing optionals keeps "no value" apart from an empty secret: the manifest with count 0
    // must give "", not nullopt.
    EXPECT_EQ(*result, c.want);
  }
}

TEST(SecretSet, ChecksTheSizeFirstAndRemovesOldChunks) {
  MemoryBackend backend;
  // Chunk 2 is left out on purpose: k__c3 lies past both the manifest's count and the first gap,
  // and is expected to survive. other__c0 shows that the clean-up keeps to the chunks of its own
  // key.
  backend.items = {{"k", manifest("2")}, {"k__c0", "a"}, {"k__c1", "b"}, {"k__c3", "orphan"}, {"other__c0", "x"}};
  ASSERT_TRUE(set_secret(backend, "k", std::string(kMaxSecretBytes, 'v')).ok());
  EXPECT_EQ(backend.items, (std::map<std::string, std::string>{
                               {"k", std::string(kMaxSecretBytes, 'v')}, {"k__c3", "orphan"}, {"other__c0", "x"}}));

  // The oversized value gets the size error even under an invalid key, which fixes the order: size
  // first, then key, then backend.
  for (const char* key : {"k", "bad key"}) {
    SCOPED_TRACE(key);
    backend.touched.clear();
    auto too_big = set_secret(backend, key, std::string(kMaxSecretBytes + 1, 'v'));
    EXPECT_EQ(too_big.error().message, "Segredo muito grande.");
    EXPECT_TRUE(backend.touched.empty());
  }
  EXPECT_EQ(set_secret(backend, "bad key", "v").error().message, kInvalidKey);
}

TEST(SecretSet, KeepsChunksWhenTheStoreFails) {
  MemoryBackend backend;
  backend.items = {{"k", manifest("1")}, {"k__c0", "a"}};
  // Old chunks may go only after the new value is written. Were they erased first, this failed
  // write would leave a manifest pointing at pieces that no longer exist.
  backend.fail_write = true;
  EXPECT_EQ(set_secret(backend, "k", "new").error().message, "Não foi possível salvar o segredo: locked");
  EXPECT_EQ(backend.items.size(), 2u);
}

TEST(SecretDelete, RemovesTheItemAndItsChunksAlways) {
  MemoryBackend backend;
  // The item is a plain value, with no manifest to count chunks, yet both leftover chunks must go
  // with it.
  backend.items = {{"k", "v"}, {"k__c0", "a"}, {"k__c1", "b"}};
  ASSERT_TRUE(delete_secret(backend, "k").ok());
  EXPECT_TRUE(backend.items.empty());
  // Erasing a key that was not there is a success, so a caller may delete without checking first.
  EXPECT_TRUE(delete_secret(backend, "never-set").ok());

  // Chunks whose manifest is already gone are still cleaned up.
  backend.items = {{"k__c0", "a"}};
  ASSERT_TRUE(delete_secret(backend, "k").ok());
  EXPECT_TRUE(backend.items.empty());

  backend.items = {{"k", "v"}};
  backend.fail_erase = true;
  EXPECT_EQ(delete_secret(backend, "k").error().message, "Não foi possível remover o segredo: locked");
  // fail_erase is still on, so getting the key error here shows that the key is checked before the
  // erase is tried.
  EXPECT_EQ(delete_secret(backend, "bad/key").error().message, kInvalidKey);
}

TEST(SecretStore, AnswersTheVaultErrorWithoutAService) {
  MemoryBackend backend;
  backend.unreachable = true;
  // The backend's own message is appended to the store's text, and all three functions report a
  // failed open in the same words.
  const std::string want = "Não foi possível acessar o cofre do sistema: no Secret Service";
  EXPECT_EQ(get_secret(backend, "k").error().message, want);
  EXPECT_EQ(set_secret(backend, "k", "v").error().message, want);
  EXPECT_EQ(delete_secret(backend, "k").error().message, want);
  EXPECT_TRUE(backend.touched.empty());
}

TEST(Utf8, AcceptsNulAndRejectsMalformedBytes) {
  // The explicit length carries the byte after the NUL into the check; a bare literal would stop
  // at "a".
  EXPECT_TRUE(is_utf8(std::string("a\0b", 3)));
  EXPECT_TRUE(is_utf8("ção 😀"));
  // In order: a two-byte sequence cut short, an overlong slash, the surrogate U+D800, U+110000
  // (one past the last code point), a lone continuation byte, and a three-byte sequence cut short.
  for (const char* bad : {"\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80", "\xe2\x82"}) EXPECT_FALSE(is_utf8(bad));
}

}  // namespace
}  // namespace vamoli::secure_store
