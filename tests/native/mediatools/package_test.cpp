// The installer's pure parts and the extraction from test-made packages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "harness.h"
#include "mediatools/install.h"

namespace vamoli::mediatools {
namespace {

using testing::ZipMember;

// Each row pairs a URL with the exact error text, and rows that break two rules show which check
// speaks first: ftp on the permitted host is answered with the HTTPS message. The host is compared
// whole, ignoring case and port, so a name that merely starts with cdn.localhost is refused, and
// text before an @ is user info, not the host.
TEST(PackageUrl, AcceptsOnlyHttpsOnTheNetworksOwnHost) {
  struct Case {
    const char* url;
    const char* error;  // empty: accepted
  } cases[] = {
      {"https://cdn.localhost/pkg/a.zip", ""},
      {"https://CDN.Localhost:8443/pkg/a.zip", ""},
      {"http://cdn.localhost/pkg/a.zip", "O download dos componentes exige HTTPS."},
      {"ftp://cdn.localhost/a.zip", "O download dos componentes exige HTTPS."},
      {"https://Other.Localhost/a.zip", "Origem não autorizada para os componentes: other.localhost"},
      {"https://cdn.localhost.other.localhost/a.zip",
       "Origem não autorizada para os componentes: cdn.localhost.other.localhost"},
      {"https://cdn.localhost@other.localhost/a.zip", "Origem não autorizada para os componentes: other.localhost"},
      {"not a url", "Endereço do pacote inválido."},
      {"", "Endereço do pacote inválido."},
  };
  for (const auto& c : cases) {
    auto r = validate_package_url(c.url, "cdn.localhost");
    // The conditional yields a std::string, so this compares text and not pointers; a row with an
    // empty error also fails when an accepted URL turns out to be refused.
    EXPECT_EQ(r.ok() ? "" : r.error().message, c.error) << c.url;
  }
}

TEST(PackageDigest, ComparesTrimmedAndWithoutCase) {
  const std::string hex = testing::sha256_hex("pacote");
  std::string upper = hex;
  // The cast to unsigned char matters because toupper is undefined for a negative char value.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(digest_matches(hex, hex));
  EXPECT_TRUE(digest_matches(hex, "  " + upper + "\n"));
  // One digit short and one digit too many must both fail, so neither a prefix nor a longer string
  // counts as a match once the blanks are trimmed.
  EXPECT_FALSE(digest_matches(hex, hex.substr(1)));
  EXPECT_FALSE(digest_matches(hex, hex + "0"));
  EXPECT_FALSE(digest_matches(hex, testing::sha256_hex("outro")));
  EXPECT_FALSE(digest_matches(hex, ""));
}

// The dumped text is compared as a whole, so reordering the keys breaks the test even when the
// values stay right.
TEST(ProgressRecord, KeepsKeyOrderClampsAndNullsNonFinite) {
  EXPECT_EQ(progress_record("baixando", 42.5, 10, 20, "Baixando os componentes").dump(),
            R"({"stage":"baixando","percent":42.5,"receivedBytes":10,"totalBytes":20,"message":"Baixando os componentes"})");
  EXPECT_EQ(progress_record("x", 180, 0, 0, "").at("percent"), 100.0);
  EXPECT_EQ(progress_record("x", -3, 0, 0, "").at("percent"), 0.0);
  // JSON has no NaN or infinity. Infinity becomes null instead of being clamped to 100 as 180 is,
  // so the finiteness test has to come before the clamp.
  EXPECT_TRUE(progress_record("x", std::nan(""), 0, 0, "").at("percent").is_null());
  EXPECT_TRUE(progress_record("x", std::numeric_limits<double>::infinity(), 0, 0, "").at("percent").is_null());
}

TEST(ManifestDocument, ReadsEntriesWithDefaultsAndRefusesBadShapes) {
  // The unknown key "extra" is ignored, and a null program name is as good as a missing one: the
  // entry "other" has a null ffprobe and the document still parses.
  auto m = parse_manifest(R"({"version":"7.1","extra":1,"platforms":{"linux-x86_64":{"url":"https://a/b.zip",
      "sha256":"ab","ffmpeg":"ffmpeg-7"},"other":{"url":"u","ffprobe":null}}})");
  ASSERT_TRUE(m.ok()) << m.error().message;
  EXPECT_EQ(m->version, "7.1");
  const auto& e = m->platforms.at("linux-x86_64");
  EXPECT_EQ(e.sha256.value_or(""), "ab");
  EXPECT_EQ(e.ffmpeg, "ffmpeg-7");
  // The first entry names only ffmpeg, so ffprobe falls back to its default while sha256 stays an
  // optional with no default.
  EXPECT_EQ(e.ffprobe, "ffprobe");
  EXPECT_FALSE(m->platforms.at("other").sha256.has_value());

  // In order: no JSON at all, an array at the top, no version, no platforms, a numeric version, an
  // entry without url, and a program name that is a number. One bad entry refuses the whole
  // manifest.
  for (const char* bad : {"", "[1]", R"({"platforms":{}})", R"({"version":"1"})", R"({"version":2,"platforms":{}})",
                          R"({"version":"1","platforms":{"k":{}}})", R"({"version":"1","platforms":{"k":{"url":"u","ffmpeg":3}}})"}) {
    auto r = parse_manifest(bad);
    EXPECT_FALSE(r.ok()) << bad;
    if (!r.ok()) {
      EXPECT_FALSE(r.error().message.empty());
    }
  }
}

// Every test gets its own temporary root with the target folder three levels down. An entry such
// as ../../x resolved against dest would land in root/a, still inside the root, where dest_files
// would list it and the cleanup would remove it.
class Extraction : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the trailing X characters, so it needs a mutable
    // buffer and root can only be set after the call.
    std::string templ = (std::filesystem::temp_directory_path() / "vamoli-mtx-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    root = templ;
    dest = root / "a" / "b" / "dest";
    std::filesystem::create_directories(dest);
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  Result<void> extract(const std::vector<ZipMember>& members, std::string_view ffmpeg = "ffmpeg",
                       std::string_view ffprobe = "ffprobe") {
    // The package is written to the same path on each call while dest keeps what earlier calls
    // left there, so a test that extracts twice sees both results.
    testing::write_zip(root / "p.zip", members);
    return install_package_zip(root / "p.zip", dest, ffmpeg, ffprobe);
  }
  // Lists the whole root and not just dest, folders included, so that a file written to the wrong
  // place shows up. Directory iteration has no fixed order, hence the sort.
  std::vector<std::string> dest_files() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
      if (e.path().filename() != "p.zip") out.push_back(std::filesystem::relative(e.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::filesystem::path root, dest;
};

TEST_F(Extraction, FindsProgramsByFileNameInAnyFolderLaterEntryWins) {
  // The backslash in the second program's name counts as a folder separator, which is how it is
  // found as ffprobe. The two ffmpeg entries sit in different folders, and the one later in the
  // package overwrites the first.
  ASSERT_TRUE(extract({{"v7/", ""},
                       {"v7/bin/ffmpeg", "old"},
                       {"v7\\ffprobe", "probe", 0},
                       {"README", "skip"},
                       {"other/ffmpeg", "new"}})
                  .ok());
  EXPECT_EQ(testing::read_file(dest / "ffmpeg"), "new");
  EXPECT_EQ(testing::read_file(dest / "ffprobe"), "probe");
  EXPECT_EQ(dest_files(), (std::vector<std::string>{"a", "a/b", "a/b/dest", "a/b/dest/ffmpeg", "a/b/dest/ffprobe"}));
}

TEST_F(Extraction, UnsafeNamesNeverBuildAPath) {
  // Wanted names that are not single file names match nothing; entries that climb out of the
  // package are matched by their file name only.
  for (const char* wanted : {"", ".", "..", "../x", "a/b", "a\\b"}) {
    // The same odd name is asked for as both programs, and some entries carry exactly that name.
    // Extraction still succeeds with nothing written, so finding no program is not an error at
    // this level.
    ASSERT_TRUE(extract({{"../../x", "up"}, {"a/b", "ab"}, {"..", "dots"}, {"a\\b", "ab2"}}, wanted, wanted).ok()) << wanted;
    EXPECT_EQ(dest_files(), (std::vector<std::string>{"a", "a/b", "a/b/dest"})) << wanted;
  }
  ASSERT_TRUE(extract({{"../../ffmpeg", "up"}}).ok());
  EXPECT_EQ(dest_files(), (std::vector<std::string>{"a", "a/b", "a/b/dest", "a/b/dest/ffmpeg"}));
}

TEST_F(Extraction, DamagedOrForeignPackagesAreRefused) {
  // A stored entry with one byte changed fails its CRC.
  testing::write_zip(root / "p.zip", {{"ffmpeg", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0}});
  auto bytes = testing::read_file(root / "p.zip");
  // A stored entry keeps its bytes verbatim in the archive, so the text can be found there. Offset
  // 3 turns the D into x while the recorded CRC stays as it was, and the mismatch appears only on
  // reading the entry.
  bytes[bytes.find("ABCDEFGH") + 3] = 'x';
  testing::write_file(root / "p.zip", bytes);
  auto crc = install_package_zip(root / "p.zip", dest, "ffmpeg", "ffprobe");
  ASSERT_FALSE(crc.ok());
  EXPECT_TRUE(crc.error().message.starts_with("Falha ao ler o pacote: ")) << crc.error().message;

  // Bzip2 is optional in libzip, so this part runs only where such an entry can be written. The
  // entry is not a wanted program, yet its compression method alone gets the package refused.
  if (zip_compression_method_supported(ZIP_CM_BZIP2, 1)) {
    auto bzip = extract({{"notes.txt", "text", ZIP_CM_BZIP2}});
    ASSERT_FALSE(bzip.ok());
    EXPECT_TRUE(bzip.error().message.starts_with("Pacote de componentes inválido: ")) << bzip.error().message;
  }

  testing::write_file(root / "p.zip", "not a zip at all");
  auto junk = install_package_zip(root / "p.zip", dest, "ffmpeg", "ffprobe");
  ASSERT_FALSE(junk.ok());
  EXPECT_TRUE(junk.error().message.starts_with("Pacote de componentes inválido: ")) << junk.error().message;

  // A file that cannot be opened has its own message, apart from one that opens but is no zip
  // archive.
  auto missing = install_package_zip(root / "none.zip", dest, "ffmpeg", "ffprobe");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().message.starts_with("Falha ao abrir o pacote: ")) << missing.error().message;
}

TEST_F(Extraction, MoveIntoPlaceRenamesOverTheTarget) {
  testing::write_file(dest / "ffmpeg-7", "new");
  testing::write_file(dest / "ffmpeg", "old");
  ASSERT_TRUE(move_into_place(dest / "ffmpeg-7", dest / "ffmpeg").ok());
  EXPECT_EQ(testing::read_file(dest / "ffmpeg"), "new");
  EXPECT_FALSE(std::filesystem::exists(dest / "ffmpeg-7"));
  // A missing source counts as success and leaves the target as it is.
  EXPECT_TRUE(move_into_place(dest / "gone", dest / "ffmpeg").ok());
  // Source and target are one file spelled in two ways. The read below proves that the move did
  // not delete it.
  EXPECT_TRUE(move_into_place(dest / "ffmpeg", dest / "." / "ffmpeg").ok());
  EXPECT_EQ(testing::read_file(dest / "ffmpeg"), "new");
}

}  // namespace
}  // namespace vamoli::mediatools
