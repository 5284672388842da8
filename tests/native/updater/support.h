#pragma once
// Helpers of the updater tests: minisign signatures made with a key of the test's own, and
// gzip-compressed tar packages made in memory.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "framework/update/minisign.h"

namespace vamoli::testing {

struct SigningKey {
  SigningKey();  // a fresh key pair with a random key id
  fw::update::KeyId id{};
  unsigned char public_key[32]{};
  unsigned char secret_key[64]{};
  std::string public_file() const;      // the two-line public-key file
  std::string configured() const;       // its base64, as the configuration holds it
};

struct SignOptions {
  char algorithm = 'D';                   // 'D' prehashed ("ED"), 'd' legacy ("Ed")
  std::string trusted_comment = "timestamp:1\tfile:package.tar.gz";
};
// The text of a .minisig file for message.
std::string sign(const SigningKey& key, std::string_view message, const SignOptions& options = {});

struct Member {
  std::string name;
  std::string bytes;
  enum Kind { File, Symlink, Folder } kind = File;
};
std::string tar_gz(const std::vector<Member>& members);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes, bool executable = false);
// Runs a program and answers what it wrote on standard output.
std::string run_program(const std::filesystem::path& path);
std::string base64(std::string_view bytes);

}  // namespace vamoli::testing
