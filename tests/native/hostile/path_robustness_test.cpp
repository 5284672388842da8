// Every command of the table that takes a path, given each kind of path a hostile page or an
// unlucky drop could name. Each call runs in its own vamoli-invoke under an address-space cap:
// none may crash, block, grow without bound, or touch anything but the path it was given.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "command/command.h"
#include "files/files.h"
#include "lib/command_table.h"
#include "tests/native/images/fixtures/image_fixtures.h"

namespace vamoli {
namespace {

namespace fs = std::filesystem;
using lib::ArgKind;
using lib::ArgSpec;

struct Outcome {
  bool exited = false;  // ended by itself, not by a signal
  int status = -1;
  std::string output;
};

// Runs one command; the JSON arguments go in on standard input.
Outcome invoke(std::string_view command, const Json& args) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const std::string name(command);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Several times what the program needs: a read that never ends runs into it.
    const rlimit cap{2ull << 30, 2ull << 30};
    ::setrlimit(RLIMIT_AS, &cap);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    const char* argv[] = {VAMOLI_INVOKE, name.c_str(), "-", nullptr};
    ::execv(VAMOLI_INVOKE, const_cast<char**>(argv));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  const std::string text = args.dump();
  (void)!::write(in[1], text.data(), text.size());
  ::close(in[1]);
  Outcome outcome;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) outcome.output.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  outcome.exited = WIFEXITED(status);
  outcome.status = outcome.exited ? WEXITSTATUS(status) : -1;
  return outcome;
}

// Type, permissions and content of every entry of the tree, links not followed.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    std::string state = std::to_string(st.st_mode);
    if (S_ISREG(st.st_mode)) {
      std::ifstream file(entry.path(), std::ios::binary);
      state += ":" + std::string(std::istreambuf_iterator<char>(file), {});
    } else if (S_ISLNK(st.st_mode)) {
      state += "->" + fs::read_symlink(entry.path()).string();
    }
    out[entry.path().string()] = state;
  }
  return out;
}

class PathRobustness : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vamoli-hostile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    tree = root / "tree";
    fs::create_directories(tree / "folder");
    fs::create_directories(root / "home");
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "home/cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "home/data").c_str(), 1);
    images::testing::write_jpeg((tree / "photo.jpg").string(), images::testing::marker_image(32, 24));
    fs::copy_file(tree / "photo.jpg", tree / "readonly.jpg");
    fs::permissions(tree / "readonly.jpg", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::ofstream(tree / "notes.txt") << "notas do usuário";
    ASSERT_EQ(::mkfifo((tree / "pipe.jpg").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", tree / "zero.png");
    fs::create_symlink(tree / "missing.jpg", tree / "dangling.jpg");
    fs::create_symlink(tree / "loop.jpg", tree / "loop.jpg");
  }
  void TearDown() override {
    fs::permissions(root, fs::perms::all, fs::perm_options::add);
    fs::remove_all(root);
  }

  fs::path root, tree;
};

// The other arguments: sound values that get each command as far as its path.
Json sound_value(std::string_view command, const ArgSpec& arg) {
  if (arg.key == "exts") return Json::array({"jpg", "png", "txt"});
  if (arg.key == "stems") return Json::array({"photo", "notes"});
  if (arg.key == "options") return Json{{"mode", "ssim"}};
  if (arg.key == "recipe") return Json{{"codec", "h264"}, {"segmentSeconds", 4}, {"renditions", Json::array()}};
  if (arg.key == "files") return Json::array();
  if (arg.key == "filename") return "print.jpg";
  if (arg.key == "dataBase64") return "aGk=";
  if (arg.key == "content") return "conteúdo";
  if (arg.key == "url") return command == "download_file_to" ? "https://example.invalid/f" : "https://example.invalid/u";
  if (arg.kind == ArgKind::Channel) return "channel";
  if (arg.kind == ArgKind::StringMap) return Json::object();
  if (arg.kind == ArgKind::U16 || arg.kind == ArgKind::U32 || arg.kind == ArgKind::U64) return 512;
  if (arg.kind == ArgKind::Bool) return false;
  return "x";
}

// A command's arguments with `path` in the path argument `key` and sound values in the others.
Json arguments_with(const lib::CommandSpec& spec, std::string_view key, const std::string& path, const fs::path& elsewhere) {
  Json args = Json::object();
  for (const auto& arg : spec.args) {
    if (arg.key == key) args[std::string(arg.key)] = arg.kind == ArgKind::Path ? Json(path) : Json::array({path});
    else if (arg.kind == ArgKind::Path) args[std::string(arg.key)] = elsewhere.string();
    else if (arg.kind == ArgKind::PathList) args[std::string(arg.key)] = Json::array();
    else args[std::string(arg.key)] = sound_value(spec.name, arg);
  }
  return args;
}

// Commands that read the file they are given: for a pipe or a device, each answers its own
// read-failure message naming the cause (the grant answers its own not-found text).
const std::set<std::string, std::less<>> kReaders = {
    "read_image_data_url", "read_raw_thumb_data_url", "develop_raw_to_cache", "read_text_file", "optimize_image",
    "gtv_probe",           "gtv_package"};

TEST_F(PathRobustness, EveryPathCommandStaysOnTheFileItNamesAndNeverBlocks) {
  struct Kind {
    const char* name;
    std::string path;
    bool special;      // a pipe or a device: never read, never replaced
    bool replaceable;  // a write may put a new file in place of the named entry itself
  };
  const std::vector<Kind> kinds = {
      {"regular file", (tree / "photo.jpg").string(), false, true},
      {"folder", (tree / "folder").string(), false, false},
      {"named pipe", (tree / "pipe.jpg").string(), true, false},
      {"character device behind an image name", (tree / "zero.png").string(), true, false},
      {"dangling link", (tree / "dangling.jpg").string(), false, true},
      {"looping link", (tree / "loop.jpg").string(), false, true},
      {"U+0000 before a hidden tail", (tree / "notes.txt").string() + std::string(1, '\0') + ".jpg", false, false},
      {"read-only file", (tree / "readonly.jpg").string(), false, false},
  };
  int calls = 0;
  for (const auto& spec : lib::command_table()) {
    if (spec.name.starts_with("syno_")) continue;  // paths on the NAS, not on this machine
    for (const auto& path_arg : spec.args) {
      if (path_arg.kind != ArgKind::Path && path_arg.kind != ArgKind::PathList) continue;
      for (const auto& kind : kinds) {
        SCOPED_TRACE(std::string(spec.name) + " " + std::string(path_arg.key) + " <- " + kind.name);
        const Json args = arguments_with(spec, path_arg.key, kind.path, root / "elsewhere" / "out.jpg");
        const auto before = snapshot(tree);
        const auto outcome = invoke(spec.name, args);
        ++calls;
        ASSERT_TRUE(outcome.exited) << "ended by a signal";
        EXPECT_TRUE(outcome.status == 0 || outcome.status == 1) << outcome.status << " " << outcome.output;
        // Nothing but the named path may change (or what lies inside a folder named as the place to
        // write into), and only a plain file or a link may be replaced.
        auto after = snapshot(tree);
        auto unchanged = before;
        const bool writes_into = spec.name == "save_print_file" && path_arg.key == "dir";
        for (auto* side : {&unchanged, &after})
          std::erase_if(*side, [&](const auto& entry) {
            return (kind.replaceable && entry.first == kind.path) ||
                   (writes_into && entry.first.starts_with(kind.path + "/"));
          });
        EXPECT_EQ(after, unchanged);
        if (kind.special && kReaders.contains(spec.name) &&
            (path_arg.key == "path" || path_arg.key == "inputPath" || path_arg.key == "sourcePath")) {
          EXPECT_EQ(outcome.status, 1);
          EXPECT_TRUE(outcome.output.ends_with(std::string(files::kNotRegular) + "\n") ||
                      outcome.output.ends_with(std::string(files::kNotRegular)))
              << outcome.output;
        }
        if (kind.name == std::string("read-only file")) {
          struct stat st {};
          ASSERT_EQ(::stat(kind.path.c_str(), &st), 0);
          EXPECT_EQ(st.st_mode & 07777, 0444u);
        }
      }
    }
  }
  EXPECT_GT(calls, 100);
  struct stat null {};
  ASSERT_EQ(::stat("/dev/null", &null), 0);
  EXPECT_TRUE(S_ISCHR(null.st_mode));
}

// A path of 1 MiB, in every path argument: the answer never echoes it whole.
TEST_F(PathRobustness, NoAnswerEchoesAWholePath) {
  const std::string huge = (tree / "folder").string() + "/" + std::string(1 << 20, 'a');
  int calls = 0;
  for (const auto& spec : lib::command_table()) {
    if (spec.name.starts_with("syno_")) continue;
    for (const auto& path_arg : spec.args) {
      if (path_arg.kind != ArgKind::Path && path_arg.kind != ArgKind::PathList) continue;
      SCOPED_TRACE(std::string(spec.name) + " " + std::string(path_arg.key));
      const Json args = arguments_with(spec, path_arg.key, huge, root / "elsewhere" / "out.jpg");
      const auto before = snapshot(tree);
      const auto outcome = invoke(spec.name, args);
      ++calls;
      ASSERT_TRUE(outcome.exited) << "ended by a signal";
      EXPECT_LT(outcome.output.size(), 2048u) << outcome.output.substr(0, 300);
      EXPECT_EQ(snapshot(tree), before);
    }
  }
  EXPECT_GT(calls, 15);
}

}  // namespace
}  // namespace vamoli
