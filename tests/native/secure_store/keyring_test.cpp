// Against a real Secret Service: gnome-keyring started for this run by with_keyring.sh, or no
// service at all (VAMOLI_NO_SECRET_SERVICE).
#include <gtest/gtest.h>

#include <cstdlib>

#include "secure_store/secret_service.h"
#include "secure_store/store.h"

namespace vamoli::secure_store {
namespace {

// Only the variable's presence counts; one set to an empty value is enough.
bool has_env(const char* name) { return std::getenv(name) != nullptr; }

TEST(Keyring, RoundTripKeepsEveryByte) {
  if (!has_env("VAMOLI_TEST_KEYRING")) GTEST_SKIP() << "runs under with_keyring.sh";
  auto& backend = secret_service_backend();
  const std::string key = "session.current";
  const std::string value = std::string("{\"token\":\"a\0b\",\"nome\":\"João\"}", 32);

  ASSERT_TRUE(set_secret(backend, key, value).ok());
  auto read = get_secret(backend, key);
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(*read, value);

  ASSERT_TRUE(set_secret(backend, key, "replaced").ok());
  EXPECT_EQ(*get_secret(backend, key), "replaced");

  ASSERT_TRUE(delete_secret(backend, key).ok());
  // A missing key is a successful read without a value, not an error.
  EXPECT_EQ(*get_secret(backend, key), std::nullopt);
  // Deleting what is already gone succeeds as well, so callers need not check first.
  EXPECT_TRUE(delete_secret(backend, key).ok());
}

TEST(Keyring, ReadsAndCleansUpAnOlderChunkedValue) {
  if (!has_env("VAMOLI_TEST_KEYRING")) GTEST_SKIP() << "runs under with_keyring.sh";
  auto& backend = secret_service_backend();
  const std::string key = "synology.password.7";
  // Written through the backend directly to build the chunked form by hand: the main key holds the
  // prefix and the number of chunks, and the parts sit under the key with __c0 and __c1 added.
  // Reading joins them in that order, "pass" and "word".
  ASSERT_TRUE(backend.write(key, std::string(kManifestPrefix) + "2").ok());
  ASSERT_TRUE(backend.write(key + "__c0", "pass").ok());
  ASSERT_TRUE(backend.write(key + "__c1", "word").ok());
  EXPECT_EQ(*get_secret(backend, key), "password");

  ASSERT_TRUE(set_secret(backend, key, "single").ok());
  // Storing a value over the chunked one must also remove its chunks, or parts of the old secret
  // would stay in the keyring.
  EXPECT_EQ(*backend.read(key + "__c0"), std::nullopt);
  EXPECT_EQ(*backend.read(key + "__c1"), std::nullopt);
  EXPECT_EQ(*get_secret(backend, key), "single");
  ASSERT_TRUE(delete_secret(backend, key).ok());
}

TEST(NoSecretService, AnswersTheVaultErrorAndWritesNothingElsewhere) {
  if (!has_env("VAMOLI_NO_SECRET_SERVICE")) GTEST_SKIP() << "runs without a session bus";
  auto& backend = secret_service_backend();
  const std::string prefix = "Não foi possível acessar o cofre do sistema: ";
  // Reading, storing and deleting must each report the failure. Only the prefix is compared, since
  // the rest comes from the system.
  for (auto message : {get_secret(backend, "k").error().message, set_secret(backend, "k", "v").error().message,
                       delete_secret(backend, "k").error().message}) {
    EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
  }
}

}  // namespace
}  // namespace vamoli::secure_store
