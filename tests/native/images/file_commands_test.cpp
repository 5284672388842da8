/*
 * Exercises the path from a command's arguments to bytes on disk: base64 payloads are decoded,
 * file names are cleaned, and the result is written to a printer folder or a text file. The tests
 * use real files in temporary folders, and check both what a write leaves behind and the exact or
 * leading text of the error messages. Replacing a file has to be all or nothing, so several cases
 * also look at the earlier content, its permissions and stray files.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <initializer_list>

#include "images/base64.h"
#include "images/commands.h"
#include "images/file_io.h"
#include "images/preview.h"
#include "support.h"

namespace vamoli::images {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

// Directory iteration has no fixed order, so the names are sorted to make them comparable with a
// literal list.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Canonical means one spelling for each value. "Zg==" is "f": Z is 011001 and g is 100000, so the
// first eight bits are 01100110 and the four left over are zero. In "Zh==" h is 100001, which
// leaves a set bit beyond the data, so it is refused.
TEST(Base64, DecodesOnlyCanonicalStandardText) {
  struct Case {
    std::string text;
    // nullopt means the text must be refused; an empty string means a successful decode of
    // nothing.
    std::optional<std::string> bytes;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"", ""},
           {"Zg==", "f"},
           {"Zm8=", "fo"},
           {"Zm9v", "foo"},
           {"+/+/", "\xFB\xFF\xBF"},
           {"Zh==", std::nullopt},  // bits beyond the data
           {"Zm9=", std::nullopt},
           {"Zg", std::nullopt},
           {"Zg=", std::nullopt},
           {"Z===", std::nullopt},
           {"Z g==", std::nullopt},
           {"Zg==Zg==", std::nullopt},
           {"-_8=", std::nullopt},  // the URL alphabet is not ours
           {"data:image/jpeg;base64,Zg==", std::nullopt},
       }) {
    SCOPED_TRACE(c.text);
    auto got = base64_decode(c.text);
    EXPECT_EQ(got.ok(), c.bytes.has_value());
    if (got.ok() && c.bytes) {
      EXPECT_EQ(*got, *c.bytes);
    }
  }
  // Lengths 0 to 6 go through each padding form twice or more. The explicit length 6 is needed
  // because the first byte is NUL, which would otherwise end the string.
  for (std::size_t n = 0; n < 7; ++n) {
    const std::string bytes = std::string("\x00\xFF\x10\x80 z", 6).substr(0, n);
    EXPECT_EQ(base64_decode(base64_encode(bytes)).value(), bytes);
  }
  // Trimming covers blanks outside ASCII too: here U+00A0 in front and U+3000 at the end.
  EXPECT_EQ(trim_unicode_space("\xC2\xA0 \t\nZg==\r\n\xE3\x80\x80"), "Zg==");
}

// Both kinds of slash become "_", so a name cannot reach outside the folder: "../up.jpg" ends up
// as the plain name ".._up.jpg". A blank name falls back to "impressao.jpg".
TEST(PrintFile, NamesTheFileSafely) {
  for (auto [given, want] : std::initializer_list<std::pair<const char*, const char*>>{
           {"a/b\\c.jpg", "a_b_c.jpg"},
           {"   ", "impressao.jpg"},
           {"", "impressao.jpg"},
           {"\xE2\x80\x83\t", "impressao.jpg"},  // Unicode blanks count as blank
           {" x.jpg", " x.jpg"},                  // not trimmed
           {"../up.jpg", ".._up.jpg"},
       }) {
    SCOPED_TRACE(given);
    EXPECT_EQ(print_file_name(given), want);
  }
}

TEST(PrintFile, WritesTheDecodedPayloadIntoTheFolder) {
  TempDir tmp;
  const std::string dir = tmp / "printer";
  fs::create_directory(dir);

  // The blank and newline around the payload are accepted, although the strict decoder itself
  // refuses blanks.
  auto path = write_print_file(dir, "a/b\\c.jpg", " Zm9v\n");
  ASSERT_TRUE(path.ok()) << path.error().message;
  EXPECT_EQ(*path, dir + "/a_b_c.jpg");
  EXPECT_EQ(read_file(*path), "foo");

  // Replacing keeps the earlier file's permissions and leaves nothing else in the folder.
  ::chmod(path->c_str(), 0640);
  // A folder given with a trailing slash has to lead to the same file as before.
  ASSERT_TRUE(write_print_file(dir + "/", "a_b_c.jpg", "Zg==").ok());
  EXPECT_EQ(read_file(*path), "f");
  struct stat st{};
  ::stat(path->c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"a_b_c.jpg"});

  struct Case {
    std::string dir;
    const char* payload;
    std::string error;
  };
  // The trailing blank is deliberate: the folder is used and reported exactly as given, not
  // trimmed.
  const std::string missing = tmp / "gone ";
  for (const auto& c : std::initializer_list<Case>{
           {dir, "data:image/jpeg;base64,Zg==", "Imagem inválida: "},
           {missing, "Zg==", "A pasta da impressora não existe: " + missing + ". Configure-a novamente."},
           {missing, "Zh==", "Imagem inválida: "},  // the payload is decoded first
           {*path, "Zg==", "A pasta da impressora não existe: " + *path + ". Configure-a novamente."},
       }) {
    SCOPED_TRACE(c.dir + " " + c.payload);
    auto failed = write_print_file(c.dir, "x.jpg", c.payload);
    ASSERT_FALSE(failed.ok());
    // Only the beginning is compared, because the decoder's own explanation may follow "Imagem
    // inválida: ".
    EXPECT_TRUE(failed.error().message.starts_with(c.error)) << failed.error().message;
  }
  EXPECT_EQ(write_print_file(dir, "sub", "Zg==").value(), dir + "/sub");
  // The file just written has to go before a directory can take its name. A file cannot replace a
  // directory, so the next write reports the system's error.
  fs::remove(dir + "/sub");
  fs::create_directory(dir + "/sub");
  EXPECT_EQ(write_print_file(dir, "sub", "Zg==").error().message,
            "Não foi possível gravar na pasta da impressora: Is a directory");
}

// A write that fails half-way (here: the file-size limit) leaves the earlier file whole and no
// temporary file behind.
TEST(AtomicWrite, AFailedWriteKeepsTheEarlierFile) {
  TempDir tmp;
  const std::string target = tmp / "photo.jpg";
  write_file(target, "earlier content");
  // By default SIGXFSZ ends the process. While it is ignored, the write past the limit fails with
  // an error that the code can report.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be put back without
  // privileges.
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // 100000 bytes against a limit of 4096, so the failure comes after part of the content could
  // have been written.
  auto written = write_file_atomic(target, std::string(100000, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &old);
  // Limit and handler are restored before the first ASSERT, which returns on failure and would
  // leave them in force for later tests.
  std::signal(SIGXFSZ, previous);

  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, "File too large");
  EXPECT_EQ(read_file(target), "earlier content");
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"photo.jpg"});
}

TEST(AtomicWrite, ReplacesWhatALinkPointsTo) {
  TempDir tmp;
  write_file(tmp.path() / "real.txt", "old");
  fs::create_symlink(tmp.path() / "real.txt", tmp.path() / "link.txt");
  // Renaming a new file over the link's own path would turn the link into a regular file, so the
  // link must be followed first.
  ASSERT_TRUE(write_file_atomic(tmp / "link.txt", "new").ok());
  EXPECT_TRUE(fs::is_symlink(tmp.path() / "link.txt"));
  EXPECT_EQ(read_file(tmp.path() / "real.txt"), "new");
}

// Builds the call as a command receives it, with string arguments by name.
lib::CommandCall call_with(std::initializer_list<std::pair<const char*, std::string>> args) {
  lib::CommandCall call;
  for (const auto& [key, value] : args) call.args.set(key, value);
  return call;
}

TEST(TextFiles, SaveAndReadThroughTheCommands) {
  TempDir tmp;
  const std::string path = tmp / "preset.json";
  auto save = call_with({{"destPath", path}, {"content", "{\"nome\":\"Ação\"}"}});
  auto saved = save_text_file(save);
  ASSERT_TRUE(saved.ok());
  // A successful save has no result to give, so the command answers with JSON null.
  EXPECT_TRUE(saved->is_null());
  auto call = call_with({{"path", path}});
  EXPECT_EQ(read_text_file(call).value(), "{\"nome\":\"Ação\"}");

  // Missing parent folders are not created; the save fails instead.
  auto no_folder = call_with({{"destPath", tmp / "no/such/file.csv"}, {"content", "x"}});
  EXPECT_EQ(save_text_file(no_folder).error().message, "Não foi possível salvar o arquivo: No such file or directory");

  // 0xE9 is "é" in Latin-1, but at the end of a text it is an unfinished UTF-8 sequence, so
  // reading is refused.
  write_file(tmp.path() / "latin1.xmp", "caf\xE9");
  // The limit is inclusive: 4 MiB, or 4 x 1024 x 1024 = 4194304 bytes, is read, and one byte more
  // is refused.
  write_file(tmp.path() / "four.txt", std::string(4'194'304, 'a'));
  write_file(tmp.path() / "over.txt", std::string(4'194'305, 'a'));
  struct Case {
    const char* name;
    const char* error;  // nullptr: read
  };
  for (const auto& c : std::initializer_list<Case>{
           {"four.txt", nullptr},
           {"over.txt", "Arquivo muito grande para ser um preset."},
           {"latin1.xmp", "Não foi possível ler o arquivo: "},
           {"missing.xmp", "Não foi possível abrir o arquivo: No such file or directory"},
       }) {
    SCOPED_TRACE(c.name);
    auto read = read_preset_text(tmp / c.name);
    if (c.error == nullptr) {
      EXPECT_TRUE(read.ok());
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_TRUE(read.error().message.starts_with(c.error)) << read.error().message;
    }
  }
}

}  // namespace
}  // namespace vamoli::images
