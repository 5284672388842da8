// The opener plugin: which links and files reach the desktop's default applications.
#include "framework/plugins/opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/context.h"

namespace vamoli::fw::plugins {
namespace {

// The plugin's commands are run directly here, with no page and no desktop involved. `call` builds
// a request, runs the handler found in the plugin's command table and reads the outcome from an
// `Answer`, while the fixture replaces the system opener with a function that records the URI it
// is given. Each case can so check both whether the command resolved and what would have reached
// the system. The record is shared within a test and has to be cleared before each case.
struct Answer : Responder {
  std::optional<std::string> error;
  bool answered = false;
  void on_resolve(Json) override { answered = true; }
  void on_reject(std::string message) override {
    answered = true;
    error = std::move(message);
  }
};

// Runs a command of the plugin and answers its rejection text, or nothing when it resolved.
std::optional<std::string> call(const std::string& command, Json args) {
  static Plugin plugin = opener();
  AppHandle app(generate_context());
  auto answer = std::make_shared<Answer>();
  InvokeRequest request{command, std::move(args), "main", answer, {}, nullptr};
  // `at` throws on an unknown command name. The outcome is read right after this line, so the
  // handler has to answer before it returns.
  plugin.commands.at(command)(request, app);
  EXPECT_TRUE(answer->answered);
  return answer->error;
}

class Opener : public ::testing::Test {
 protected:
  // The lambda holds `this`, so TearDown must replace it before the fixture is destroyed.
  void SetUp() override { set_system_opener([this](const std::string& url) { opened.push_back(url); }); }
  void TearDown() override { set_system_opener({}); }
  std::vector<std::string> opened;
};

TEST_F(Opener, OpensOnlyWebLinks) {
  struct Case {
    const char* url;
    bool opens;
  };
  for (auto [url, opens] : std::initializer_list<Case>{{"https://stream.example/v/1.m3u8?token=x", true},
                                                       {"http://example.com/", true},
                                                       {"file:///etc/passwd", false},
                                                       {"javascript:alert(1)", false},
                                                       {"ssh://host", false},
                                                       {"/usr/bin/xterm", false},
                                                       {"", false}}) {
    SCOPED_TRACE(url);
    opened.clear();
    auto error = call("open_url", {{"url", url}});
    EXPECT_EQ(!error, opens);
    EXPECT_EQ(opened, opens ? std::vector<std::string>{url} : std::vector<std::string>{});
    // A rejection text must not echo the link's query, which may carry a token.
    if (error) {
      EXPECT_EQ(error->find("token"), std::string::npos);
    }
  }
  EXPECT_EQ(call("open_url", Json::object()), "invalid args `url` for command `open_url`: command open_url missing required key url");
}

TEST_F(Opener, OpensOnlyExistingFilesAndFoldersByAbsolutePath) {
  // The process id keeps the folders of parallel runs apart.
  auto dir = std::filesystem::temp_directory_path() / ("vamoli-opener-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "pasta com espaço");
  std::ofstream(dir / "foto #1.jpg") << "x";
  std::filesystem::create_symlink(dir / "foto #1.jpg", dir / "link.jpg");
  ::mkfifo((dir / "fifo").c_str(), 0600);
  const std::string base = dir.string();
  struct Case {
    std::string path;
    std::string opened;  // the URI handed to the system; empty when refused
  };
  // The `#` must become %23, since a raw one would start a fragment and cut the file name.
  const std::string file_uri = "file://" + base + "/foto%20%231.jpg";
  // The link is expected to open as its target. The fifo exists but is neither file nor folder,
  // and `ç` is escaped byte by byte as %C3%A7.
  for (const auto& c : std::vector<Case>{{base + "/foto #1.jpg", file_uri},
                                         {base + "/link.jpg", file_uri},
                                         {base + "/pasta com espaço", "file://" + base + "/pasta%20com%20espa%C3%A7o"},
                                         {base + "/missing.jpg", ""},
                                         {base + "/fifo", ""},
                                         {"foto #1.jpg", ""},
                                         {"", ""}}) {
    SCOPED_TRACE(c.path);
    opened.clear();
    auto error = call("open_path", {{"path", c.path}});
    EXPECT_EQ(!error, !c.opened.empty());
    EXPECT_EQ(opened, c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened});
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vamoli::fw::plugins
