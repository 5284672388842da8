/*
 * Exercises write_output_atomic, which puts the bytes in a temporary file beside the target and
 * then renames it into place. The optional fault callback is asked before the outcome of each step
 * is settled: tests use it to look at the folder in the middle of a write or to make one chosen
 * step fail. After every failure the target's bytes and mode are compared with the original and
 * the folder is listed for leftovers. Two tests go without the callback and provoke real errors
 * from the file system.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "fixtures.h"
#include "optimize/safe_write.h"

namespace vamoli::optimize {
namespace {

using namespace testing;

// The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

mode_t current_umask() {
  // The umask can be read only by setting it, so it is zero for a moment and then restored. It
  // belongs to the whole process: no other thread should create files meanwhile.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

TEST(SafeWrite, CreatesFoldersAndReplacesKeepingThePermissions) {
  TempDir dir;
  fs::path fresh = dir / "a/b/new.jpg";
  ASSERT_TRUE(write_output_atomic(fresh, text("new")).ok());
  EXPECT_EQ(read_file(fresh), text("new"));
  // A new file gets the mode an ordinary create would give, for example 0644 under umask 022.
  EXPECT_EQ(mode_of(fresh), 0666 & ~current_umask());

  fs::path photo = dir / "photo.jpg";
  write_file(photo, text("original"));
  ::chmod(photo.c_str(), 0640);
  ASSERT_TRUE(write_output_atomic(photo, text("smaller")).ok());
  EXPECT_EQ(read_file(photo), text("smaller"));
  EXPECT_EQ(mode_of(photo), 0640u);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"a", "photo.jpg"}));
}

TEST(SafeWrite, TheTemporaryFileIsHiddenBesideTheTarget) {
  TempDir dir;
  struct Case {
    std::string name;
    std::string temp_pattern;
  };
  // The second name holds the byte 0xff, which is not valid UTF-8, so the temporary name falls
  // back to a fixed stem.
  for (const auto& c : std::initializer_list<Case>{{"photo.jpg", R"(\.photo\.jpg\.[0-9]+\.part)"},
                                                   {"bad\xff.jpg", R"(\.imagem\.jpg\.[0-9]+\.part)"}}) {
    std::vector<std::string> seen;
    auto r = write_output_atomic(dir / c.name, text("x"), [&](WriteStep step) {
      // At this step the temporary file is complete but not yet renamed, so it must be the one
      // name in the folder. Returning false lets the write go on.
      if (step == WriteStep::Replace) seen = dir.names();
      return false;
    });
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(std::regex_match(seen[0], std::regex(c.temp_pattern))) << seen[0];
    // Both cases share the folder; a leftover output would make the next listing two names long.
    fs::remove(dir / c.name);
  }
}

TEST(SafeWrite, AFailureAtAnyStepLeavesTheOriginalAndNoLeftovers) {
  struct Case {
    WriteStep step;
    const char* want_prefix;
  };
  for (auto [step, want_prefix] : std::initializer_list<Case>{
           {WriteStep::MakeFolder, "Não foi possível preparar a pasta de saída: "},
           {WriteStep::CreateTemp, "Não foi possível criar a saída temporária: "},
           {WriteStep::WriteBytes, "Não foi possível gravar a saída: "},
           {WriteStep::KeepMode, "Não foi possível preparar a substituição segura: "},
           {WriteStep::SyncBytes, "Não foi possível gravar a saída: "},
           {WriteStep::Replace, "Não foi possível concluir a gravação: "},
       }) {
    SCOPED_TRACE(want_prefix);
    TempDir dir;
    fs::path photo = dir / "photo.jpg";
    write_file(photo, text("original"));
    ::chmod(photo.c_str(), 0604);
    // The init capture copies the value, because C++17 does not let a lambda capture a structured
    // binding directly.
    auto r = write_output_atomic(photo, text("new"), [step = step](WriteStep s) { return s == step; });
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message.rfind(want_prefix, 0), 0u) << r.error().message;
    EXPECT_EQ(read_file(photo), text("original"));
    // 0604 is not what a usual umask yields, so a file created anew would be noticed.
    EXPECT_EQ(mode_of(photo), 0604u);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"photo.jpg"});

    // Without an earlier file the path stays absent.
    if (step == WriteStep::KeepMode) continue;  // only taken when there is a file to keep
    ASSERT_FALSE(write_output_atomic(dir / "fresh.jpg", text("new"), [step = step](WriteStep s) { return s == step; }).ok());
    EXPECT_EQ(dir.names(), std::vector<std::string>{"photo.jpg"});
  }
}

TEST(SafeWrite, RealFailuresOfTheSystemAreReported) {
  TempDir dir;
  fs::create_directories(dir / "taken/inside");
  // A file cannot be renamed over a folder, so every step before the last one succeeds and the
  // temporary file has to be removed again.
  auto onto_folder = write_output_atomic(dir / "taken", text("x"));
  ASSERT_FALSE(onto_folder.ok());
  EXPECT_EQ(onto_folder.error().message.rfind("Não foi possível concluir a gravação: ", 0), 0u);

  write_file(dir / "file", text("x"));
  // The parent is a plain file, so the failure comes before a temporary file can exist.
  auto under_file = write_output_atomic(dir / "file/photo.jpg", text("x"));
  ASSERT_FALSE(under_file.ok());
  EXPECT_EQ(under_file.error().message.rfind("Não foi possível preparar a pasta de saída: ", 0), 0u);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"file", "taken"}));
}

// The rename would get round the permission check that writing in place makes.
TEST(SafeWrite, AReadOnlyPhotoIsLeftAsItIs) {
  TempDir dir;
  fs::path photo = dir / "photo.jpg";
  write_file(photo, text("original"));
  ::chmod(photo.c_str(), 0444);
  auto refused = write_output_atomic(photo, text("smaller"));
  ASSERT_FALSE(refused.ok());
  // Same message as a failed KeepMode step, so the refusal comes before the rename, which itself
  // needs write permission only on the folder.
  EXPECT_EQ(refused.error().message, "Não foi possível preparar a substituição segura: Permission denied");
  EXPECT_EQ(read_file(photo), text("original"));
  EXPECT_EQ(mode_of(photo), 0444u);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"photo.jpg"});
}

}  // namespace
}  // namespace vamoli::optimize
