/*
 * Makes the signed packages the updater tests feed to the code under test, and reads, writes and
 * runs files for them. A key pair with a random id signs a message into the four lines of a
 * minisign file, and the same key gives the public text that the verifier is configured with.
 * Archives are built in memory by libarchive, whose output is collected in a string. Creating a
 * SigningKey also initialises libsodium, so a key must exist before anything is signed.
 */
#include "support.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vamoli::testing {

std::string base64(std::string_view bytes) {
  // The macro's length includes the terminating NUL. For the 74 bytes of a signature line it gives
  // 101: 100 characters and the NUL that is cut off below.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

SigningKey::SigningKey() {
  // Returns 1 when the library is already initialised, as for the second key of a test, so only a
  // negative value is a failure. It has to come before the key and the id are drawn.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init");
  crypto_sign_keypair(public_key, secret_key);
  randombytes_buf(id.data(), id.size());
}

std::string SigningKey::public_file() const {
  std::string raw = "Ed";
  raw.append(reinterpret_cast<const char*>(id.data()), id.size());
  raw.append(reinterpret_cast<const char*>(public_key), sizeof public_key);
  return "untrusted comment: minisign public key of a test\n" + base64(raw) + "\n";
}

// The key is encoded twice: once as a line inside the file, then again with the whole file around
// it.
std::string SigningKey::configured() const { return base64(public_file()); }

std::string sign(const SigningKey& key, std::string_view message, const SignOptions& options) {
  std::string signed_bytes(message);
  // The prehashed form signs the 64-byte BLAKE2b digest of the message. With another letter the
  // message itself is signed, and the letter is still written into the line as given.
  if (options.algorithm == 'D') {
    unsigned char digest[64];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       nullptr, 0);
    signed_bytes.assign(reinterpret_cast<const char*>(digest), sizeof digest);
  }
  unsigned char signature[64];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(signed_bytes.data()),
                       signed_bytes.size(), key.secret_key);
  std::string line = "E";
  line.push_back(options.algorithm);
  line.append(reinterpret_cast<const char*>(key.id.data()), key.id.size());
  line.append(reinterpret_cast<const char*>(signature), sizeof signature);
  // The second signature covers the 64 raw bytes of the first one followed by the comment, without
  // its "trusted comment: " prefix. That ties the comment to this signature.
  std::string global_input(reinterpret_cast<const char*>(signature), sizeof signature);
  global_input += options.trusted_comment;
  unsigned char global[64];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_input.data()),
                       global_input.size(), key.secret_key);
  return "untrusted comment: signature from a test key\n" + base64(line) + "\ntrusted comment: " +
         options.trusted_comment + "\n" + base64(std::string(reinterpret_cast<const char*>(global), sizeof global)) + "\n";
}

std::string tar_gz(const std::vector<Member>& members) {
  std::string out;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  // libarchive hands its output to the callback in blocks. Returning the full size tells it that
  // the block was taken, since a smaller number would mean a partial write.
  archive_write_open(
      writer, &out, nullptr,
      [](archive*, void* self, const void* data, size_t size) -> la_ssize_t {
        static_cast<std::string*>(self)->append(static_cast<const char*>(data), size);
        return static_cast<la_ssize_t>(size);
      },
      nullptr);
  for (const auto& m : members) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, m.name.c_str());
    archive_entry_set_mtime(entry, 1, 0);
    if (m.kind == Member::File) {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, 0755);
      // The size goes into the tar header, so it has to be set before the header is written.
      archive_entry_set_size(entry, static_cast<la_int64_t>(m.bytes.size()));
    } else if (m.kind == Member::Symlink) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_perm(entry, 0777);
      // For a link, bytes holds the target and no data follows the header.
      archive_entry_set_symlink(entry, m.bytes.c_str());
    } else {
      archive_entry_set_filetype(entry, AE_IFDIR);
      archive_entry_set_perm(entry, 0755);
    }
    archive_write_header(writer, entry);
    if (m.kind == Member::File) archive_write_data(writer, m.bytes.data(), m.bytes.size());
    archive_entry_free(entry);
  }
  // Closing writes the end of the archive and of the gzip stream through the callback, so out is
  // complete only after this call.
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::filesystem::path& path, std::string_view bytes, bool executable) {
  // The stream is a temporary that is closed at the end of this statement, so the bytes are in the
  // file before its mode is changed. Without executable, an existing file keeps its mode.
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (executable) ::chmod(path.c_str(), 0755);
}

// The quotes keep a path with spaces in one piece. The exit status is not looked at, and a program
// that cannot start gives empty text.
std::string run_program(const std::filesystem::path& path) {
  std::string out;
  FILE* pipe = ::popen(("'" + path.string() + "' 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

}  // namespace vamoli::testing
