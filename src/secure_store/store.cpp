/*
 * Stores, reads and deletes secrets through a SecretBackend, checking the key before the backend
 * is used. A value is written as one item, but reading also understands an older layout, where the
 * main item holds a prefix and a count, and the text lies in numbered chunk items. Writing and
 * deleting therefore both finish by clearing chunks. Chunk items pass through the same key check
 * and opening step as the main one.
 */
#include "secure_store/store.h"

#include <charconv>

#include "framework/text.h"

namespace vamoli::secure_store {

namespace {

// The chunk suffix counts toward this limit as well: a 156-byte key just has room for "__c0", and
// a longer one has no valid chunk key.
constexpr std::size_t kMaxKeyBytes = 160;

const Error kInvalidKey{"Identificador de segredo inválido."};

std::string chunk_key(const std::string& key, std::uint64_t index) { return key + "__c" + std::to_string(index); }

// The key rule first; the store is not touched for a bad key.
Result<void> open_secret_entry(SecretBackend& backend, const std::string& key) {
  if (!valid_secret_key(key)) return kInvalidKey;
  if (auto opened = backend.open(); !opened)
    return Error{fill("Não foi possível acessar o cofre do sistema: {}", {opened.error().message})};
  return success();
}

// Reads one item as text: nothing when absent, the read error otherwise.
Result<std::optional<std::string>> read_text(SecretBackend& backend, const std::string& key) {
  auto data = backend.read(key);
  if (!data) return Error{fill("Não foi possível ler o segredo: {}", {data.error().message})};
  // Each item is checked on its own, so every chunk must be valid UTF-8 by itself; a character
  // split across two chunks is an error.
  if (*data && !is_utf8(**data))
    return Error{fill("Não foi possível ler o segredo: {}", {"the stored data is not valid UTF-8"})};
  return std::move(*data);
}

// Removes the chunks of an older chunked value: "{key}__c0", "{key}__c1", ... up to the first
// that is missing or cannot be removed. Reports nothing.
void delete_secret_chunks(SecretBackend& backend, const std::string& key) {
  for (std::uint64_t i = 0;; ++i) {
    const auto chunk = chunk_key(key, i);
    if (!open_secret_entry(backend, chunk)) return;
    auto erased = backend.erase(chunk);
    // An erase that removed nothing marks the end of the chunks, so no count is needed and this
    // works after the manifest has been overwritten.
    if (!erased || !*erased) return;
  }
}

// The count comes from stored text, so no memory is reserved from it: a count that is too high
// ends at the first missing chunk with an absent result. A count of 0 gives an empty secret, not
// an absent one.
Result<std::optional<std::string>> read_chunks(SecretBackend& backend, const std::string& key, std::uint64_t count) {
  std::string joined;
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto chunk = chunk_key(key, i);
    if (auto opened = open_secret_entry(backend, chunk); !opened) return opened.error();
    auto text = read_text(backend, chunk);
    if (!text) return text.error();
    if (!*text) return std::optional<std::string>{};  // a missing chunk: the secret is gone
    joined += **text;
  }
  return std::optional<std::string>{std::move(joined)};
}

}  // namespace

bool valid_secret_key(std::string_view key) {
  if (key.empty() || key.size() > kMaxKeyBytes) return false;
  for (unsigned char c : key) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && c != '-' && c != '.' && c != ':' && c != '_') return false;
  }
  return true;
}

Result<std::uint64_t> parse_chunk_count(std::string_view text) {
  auto digits = text.starts_with('+') ? text.substr(1) : text;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // One leading plus is allowed and the digits must fill the rest: "+12" gives 12, while "",
  // "++1", "-1", "12 " and numbers beyond 64 bits are refused.
  if (digits.empty() || digits.front() < '0' || digits.front() > '9' || ec != std::errc{} ||
      end != digits.data() + digits.size())
    return Error{"Manifesto de segredo inválido."};
  return n;
}

bool is_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    const unsigned char c = *p;
    int extra;
    std::uint32_t code;
    if (c < 0x80) { ++p; continue; }
    // C0 and C1 are left out because they could only begin overlong forms. For E2 82 AC the lead
    // byte contributes 2, and the two following bytes extend it to 0x82 and then 0x20AC.
    if (c >= 0xC2 && c <= 0xDF) { extra = 1; code = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { extra = 2; code = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { extra = 3; code = c & 0x07; }
    else return false;
    // Checked before the continuation bytes are read, so a sequence cut off at the end never reads
    // past the buffer.
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      code = (code << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not UTF-8.
    if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    p += extra + 1;
  }
  return true;
}

Result<std::optional<std::string>> get_secret(SecretBackend& backend, const std::string& key) {
  if (auto opened = open_secret_entry(backend, key); !opened) return opened.error();
  auto text = read_text(backend, key);
  // Errors and an absent item go back unchanged; only a present text is examined for the manifest
  // prefix.
  if (!text || !*text) return text;
  const std::string& value = **text;
  if (value.size() < kManifestPrefix.size() || !value.starts_with(kManifestPrefix)) return text;
  auto count = parse_chunk_count(std::string_view(value).substr(kManifestPrefix.size()));
  if (!count) return count.error();
  return read_chunks(backend, key, *count);
}

Result<void> set_secret(SecretBackend& backend, const std::string& key, const std::string& value) {
  if (value.size() > kMaxSecretBytes) return Error{"Segredo muito grande."};
  if (auto opened = open_secret_entry(backend, key); !opened) return opened;
  // The main item is written before the chunks are removed: if the write fails, this returns with
  // the old chunks untouched. Once it succeeds the new value is complete, and leftover chunks are
  // not reported.
  if (auto written = backend.write(key, value); !written)
    return Error{fill("Não foi possível salvar o segredo: {}", {written.error().message})};
  delete_secret_chunks(backend, key);
  return success();
}

Result<void> delete_secret(SecretBackend& backend, const std::string& key) {
  if (auto opened = open_secret_entry(backend, key); !opened) return opened;
  Result<void> outcome;
  // A failed erase is remembered, not returned at once, so the chunks are still cleared. Erasing
  // an item that does not exist counts as success.
  if (auto erased = backend.erase(key); !erased)
    outcome = Error{fill("Não foi possível remover o segredo: {}", {erased.error().message})};
  delete_secret_chunks(backend, key);
  return outcome;
}

}  // namespace vamoli::secure_store
