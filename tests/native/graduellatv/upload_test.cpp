// Package upload against the loopback object-storage fake (tests/fakes/storage.mjs), the URL
// checks, and the clean-up's containment.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "fake_process.h"
#include "framework/json.h"
#include "graduellatv/upload.h"
#include "support.h"

namespace vamoli::graduellatv {
namespace {

namespace fs = std::filesystem;
using testing::Scratch;
using testing::write_file;

// The storage fake as a child process driven through its standard input.
class FakeStorage {
 public:
  static FakeStorage& get() {
    static FakeStorage* fake = new FakeStorage();  // lives until exit; its stdin then closes
    return *fake;
  }
  std::string url(const std::string& path_and_query) const {
    return "https://127.0.0.1:" + std::to_string(m_port) + path_and_query;
  }
  Json command(const Json& c) { return m_process.command(c); }
  Json puts() { return command({{"cmd", "puts"}}); }
  void clear() { command({{"cmd", "clear"}}); }
  const std::string& ca() const { return m_ca; }
  const std::string& denial() const { return m_denial; }

 private:
  FakeStorage() : m_process("storage.mjs", "storage") {
    m_port = m_process.hello().at("port").get<int>();
    m_ca = m_process.hello().at("ca").get<std::string>();
    m_denial = m_process.hello().at("denial").get<std::string>();
  }
  testing::FakeProcess m_process;
  int m_port = 0;
  std::string m_ca;
  std::string m_denial;
};

http::ClientOptions test_options() {
  http::ClientOptions options;
  options.proxy = http::ProxyMode::None;
  options.connect_timeout = std::chrono::seconds(20);
  options.extra_ca_file = FakeStorage::get().ca();
  return options;
}

std::string sha256_of(const fs::path& file) {
  std::string out;
  FILE* p = ::popen(("sha256sum '" + file.string() + "'").c_str(), "r");
  char buffer[65] = {};
  if (p != nullptr && std::fread(buffer, 1, 64, p) == 64) out.assign(buffer, 64);
  if (p != nullptr) ::pclose(p);
  return out;
}

// The headers of a logged PUT, lower-cased names in order, without the ones TLS and curl add.
std::vector<std::string> header_names(const Json& put) {
  std::vector<std::string> names;
  const auto& raw = put.at("rawHeaders");
  for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
    std::string name = raw[i].get<std::string>();
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name != "host" && name != "accept") names.push_back(name + "=" + raw[i + 1].get<std::string>());
  }
  return names;
}

TEST(UploadUrl, Checks) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://s.example/b/k?X-Amz-Signature=abc", nullptr},
      {"https://s.example/b/k?a=1&x-amz-signature=", nullptr},
      {"https://s.example/b/k?X%2DAmz%2DSignature=1", nullptr},
      {"HTTPS://s.example/k?X-AMZ-SIGNATURE=1", nullptr},
      {"http://s.example/k?X-Amz-Signature=1", "O envio direto exige HTTPS."},
      {"ftp://s.example/k?X-Amz-Signature=1", "O envio direto exige HTTPS."},
      {"https://s.example/k?X-Amz-Credential=1", "URL de envio sem assinatura."},
      {"https://s.example/k?foo=X-Amz-Signature", "URL de envio sem assinatura."},
      {"https://s.example/k#X-Amz-Signature=1", "URL de envio sem assinatura."},
      {"not a url", "URL de envio inválida."},
      {"", "URL de envio inválida."},
  };
  for (const auto& [url, message] : cases) {
    auto checked = check_upload_url(url);
    if (message == nullptr) {
      EXPECT_TRUE(checked) << url << ": " << (checked ? "" : checked.error().message);
    } else {
      ASSERT_FALSE(checked) << url;
      EXPECT_EQ(checked.error().message, message) << url;
    }
  }
}

struct Upload {
  Result<void> result;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> records;
};

Upload upload(const PutFile& put, const fs::path& root) {
  Upload u;
  u.result = put_file(put, root, test_options(), [&](std::uint64_t s, std::uint64_t t) { u.records.emplace_back(s, t); });
  return u;
}

using Records = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

TEST(PutFile, SendsTheFileWithItsHeaders) {
  auto& fake = FakeStorage::get();
  fake.clear();
  Scratch dir;
  const fs::path root = dir.path / "gtv-package";
  const fs::path file = root / "vid" / "240p" / "segment_0000.ts";
  write_file(file, "segment bytes");

  const std::string query = "?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Signature=f00d";
  auto plain = upload({fake.url("/bucket/seg.ts" + query), file.string(), "video/mp2t", {}}, root);
  ASSERT_TRUE(plain.result) << plain.result.error().message;
  EXPECT_EQ(plain.records, (Records{{13, 13}}));
  auto extra = upload({fake.url("/bucket/seg2.ts" + query), file.string(), "video/mp2t",
                       {{"x-amz-acl", "public-read"}, {"Cache-Control", "max-age=60"}}},
                      root);
  ASSERT_TRUE(extra.result) << extra.result.error().message;

  auto puts = fake.puts();
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[0]["method"], "PUT");
  EXPECT_EQ(puts[0]["path"], "/bucket/seg.ts");
  EXPECT_EQ(puts[0]["bytes"], 13);
  EXPECT_THAT(header_names(puts[0]), ::testing::UnorderedElementsAre("content-type=video/mp2t", "content-length=13"));
  EXPECT_THAT(header_names(puts[1]),
              ::testing::UnorderedElementsAre("content-type=video/mp2t", "x-amz-acl=public-read",
                                              "cache-control=max-age=60", "content-length=13"));
}

TEST(PutFile, MemoryBodyUpToTheLimitAndFramesAbove) {
  auto& fake = FakeStorage::get();
  fake.clear();
  Scratch dir;
  const fs::path root = dir.path / "gtv-package";
  const std::uint64_t frame = kFrameSize;
  struct Case {
    std::uint64_t size;
    Records records;
  };
  const Case cases[] = {
      {kMemoryBodyLimit, {{kMemoryBodyLimit, kMemoryBodyLimit}}},
      {kMemoryBodyLimit + 1,
       {{frame, kMemoryBodyLimit + 1}, {2 * frame, kMemoryBodyLimit + 1}, {3 * frame, kMemoryBodyLimit + 1},
        {4 * frame, kMemoryBodyLimit + 1}, {kMemoryBodyLimit + 1, kMemoryBodyLimit + 1},
        {kMemoryBodyLimit + 1, kMemoryBodyLimit + 1}}},
  };
  for (const auto& c : cases) {
    const fs::path file = root / "v" / "big.bin";
    fs::create_directories(file.parent_path());
    testing::shell("head -c " + std::to_string(c.size) + " /dev/zero | openssl enc -aes-128-ctr -K 0f0e0d0c0b0a09080706050403020100 "
                   "-iv 00000000000000000000000000000001 > '" + file.string() + "'");
    auto u = upload({fake.url("/bucket/big?X-Amz-Signature=1"), file.string(), "application/octet-stream", {}}, root);
    ASSERT_TRUE(u.result) << u.result.error().message;
    EXPECT_EQ(u.records, c.records) << c.size;
    auto puts = fake.puts();
    ASSERT_FALSE(puts.empty());
    EXPECT_EQ(puts.back()["bytes"], c.size);
    EXPECT_EQ(puts.back()["sha256"], sha256_of(file)) << c.size;
  }
}

TEST(PutFile, Refusals) {
  auto& fake = FakeStorage::get();
  fake.clear();
  Scratch dir;
  const fs::path root = dir.path / "gtv-package";
  const fs::path file = root / "vid" / "poster.jpg";
  write_file(file, "jpeg");
  write_file(dir.path / "secret.txt", "private");
  fs::create_symlink(dir.path / "secret.txt", root / "vid" / "link.jpg");

  const std::string signed_q = "?X-Amz-Signature=1";
  struct Case {
    std::string url;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {fake.url("/deny/k" + signed_q), file.string(),
       "O storage recusou o envio (HTTP 403). "},  // checked by characters below
      {fake.url("/bucket/k"), (root / "missing").string(), "URL de envio sem assinatura."},
      {fake.url("/bucket/k" + signed_q), (root / "vid" / "missing.ts").string(),
       "Falha ao abrir " + (root / "vid" / "missing.ts").string() + ": No such file or directory"},
      {fake.url("/bucket/k" + signed_q), (dir.path / "secret.txt").string(), "Caminho fora da pasta de trabalho."},
      {fake.url("/bucket/k" + signed_q), (root / "vid" / ".." / ".." / "secret.txt").string(),
       "Caminho fora da pasta de trabalho."},
      {fake.url("/bucket/k" + signed_q), (root / "vid" / "link.jpg").string(), "Caminho fora da pasta de trabalho."},
  };
  for (const auto& c : cases) {
    auto u = upload({c.url, c.path, "image/jpeg", {}}, root);
    ASSERT_FALSE(u.result) << c.path;
    if (c.message.starts_with("O storage recusou")) {
      // Compare by characters: the denial is cut at 300 of them, not at 300 bytes.
      const auto& m = u.result.error().message;
      const std::string prefix = "O storage recusou o envio (HTTP 403). ";
      ASSERT_TRUE(m.starts_with(prefix)) << m;
      auto tail = m.substr(prefix.size());
      EXPECT_TRUE(fake.denial().starts_with(tail));
      std::size_t n = 0;
      for (unsigned char ch : tail) n += (ch & 0xC0) != 0x80;
      EXPECT_EQ(n, 300u);
    } else {
      EXPECT_EQ(u.result.error().message, c.message) << c.path;
    }
    EXPECT_TRUE(u.records.empty());
  }
  EXPECT_EQ(fake.puts().size(), 1u);  // only the denied one reached the storage
}

TEST(CleanupPackage, RemovesOnlyInsideThePackagesFolder) {
  Scratch dir;
  const fs::path root = dir.path / "cache" / "gtv-package";
  write_file(root / "vid" / "240p" / "playlist.m3u8", "x");
  write_file(dir.path / "cache" / "gtv-package-evil" / "keep", "x");
  write_file(dir.path / "home" / "keep", "x");
  fs::create_symlink(dir.path / "home", root / "link");

  auto clean = [&](const std::string& d) { return cleanup_package(root, d); };
  EXPECT_TRUE(clean((root / "vid").string()));
  EXPECT_FALSE(fs::exists(root / "vid"));
  EXPECT_TRUE(clean((root / "vid").string()));  // already gone
  EXPECT_TRUE(clean((root / "never" / "made").string()));

  const std::string refused[] = {
      (dir.path / "home").string(),           (dir.path / "cache" / "gtv-package-evil").string(),
      (root / ".." / "gtv-package-evil").string(), "gtv-package/vid", "",
      (root / "link").string(),               (root / "link" / "keep").string(),
  };
  for (const auto& d : refused) {
    auto r = clean(d);
    ASSERT_FALSE(r) << d;
    EXPECT_EQ(r.error().message, "Caminho fora da pasta de trabalho.") << d;
  }
  EXPECT_TRUE(fs::exists(dir.path / "home" / "keep"));
  EXPECT_TRUE(fs::exists(dir.path / "cache" / "gtv-package-evil" / "keep"));
  EXPECT_TRUE(clean(root.string() + "/"));  // the packages' folder itself qualifies
  EXPECT_FALSE(fs::exists(root));
  EXPECT_TRUE(fs::exists(dir.path / "home" / "keep"));
}

TEST(SweepStalePackages, RemovesOnlyFoldersOlderThanAWeek) {
  Scratch dir;
  const fs::path root = dir.path / "gtv-package";
  write_file(root / "old" / "240p" / "segment_0000.ts", "x");
  write_file(root / "fresh" / "poster.jpg", "x");
  write_file(dir.path / "home" / "keep", "x");
  fs::create_symlink(dir.path / "home", root / "oldlink");
  const auto now = std::chrono::system_clock::now();
  auto age = [&](const fs::path& p, std::chrono::hours h) {
    const timespec when[2] = {{0, UTIME_OMIT}, {std::chrono::system_clock::to_time_t(now - h), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), when, AT_SYMLINK_NOFOLLOW), 0) << p;
  };
  age(root / "old", std::chrono::hours(24 * 7 + 1));
  age(root / "fresh", std::chrono::hours(24 * 7 - 1));
  age(root / "oldlink", std::chrono::hours(24 * 30));

  sweep_stale_packages(root, now);
  EXPECT_FALSE(fs::exists(root / "old"));
  EXPECT_TRUE(fs::exists(root / "fresh" / "poster.jpg"));
  EXPECT_FALSE(fs::is_symlink(root / "oldlink"));
  EXPECT_TRUE(fs::exists(dir.path / "home" / "keep"));  // a link is removed, never followed
  sweep_stale_packages(dir.path / "never-made", now);    // no folder yet: nothing to do
}

}  // namespace
}  // namespace vamoli::graduellatv
