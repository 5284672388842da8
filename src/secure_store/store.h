#pragma once
// The rules of the secure store, apart from where the secrets live: the key rule, the size limit,
// the read-only chunk manifest of an older storage form, and the clean-up of its chunks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.h"

namespace vamoli::secure_store {

// Where the secrets live: the Secret Service, or memory in tests. Values are bytes. An Error's
// message is the bare cause; the store wraps it in its own texts. Called from blocking-pool
// threads, possibly several at once.
class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  // Reaches the store (connects to the service).
  virtual Result<void> open() = 0;
  // The item's data, or nothing when there is no item.
  virtual Result<std::optional<std::string>> read(const std::string& key) = 0;
  // Creates the item or replaces its data.
  virtual Result<void> write(const std::string& key, std::string_view value) = 0;
  // True when an item was removed, false when there was none.
  virtual Result<bool> erase(const std::string& key) = 0;
};

inline constexpr std::size_t kMaxSecretBytes = 2'097'152;
inline constexpr std::string_view kManifestPrefix{"\x01vamoli-chunks:", 15};

// 1 to 160 bytes of ASCII letters, digits, "-", ".", ":" and "_".
bool valid_secret_key(std::string_view key);
// The count of a manifest: digits with one optional leading "+", within 64 bits.
Result<std::uint64_t> parse_chunk_count(std::string_view text);
// Whether bytes are well-formed UTF-8 (a NUL byte is).
bool is_utf8(std::string_view bytes);

Result<std::optional<std::string>> get_secret(SecretBackend& backend, const std::string& key);
Result<void> set_secret(SecretBackend& backend, const std::string& key, const std::string& value);
Result<void> delete_secret(SecretBackend& backend, const std::string& key);

}  // namespace vamoli::secure_store
