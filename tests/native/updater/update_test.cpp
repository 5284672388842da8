// The update steps against a loopback feed: check, download with verification, installation over
// a stand-in program, and the plugin's commands as the page calls them.
#include "framework/update/updates.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>

#include "framework/context.h"
#include "framework/plugins/updater.h"
#include "framework/update/install.h"
#include "loopback.h"
#include "support.h"

namespace vamoli::fw::update {
namespace {

using testing::Action;
using testing::Member;

// Both programs are shell scripts, so a test can run the installed file and tell from its output
// which one is in place.
const std::string kOldProgram = "#!/bin/sh\necho old\n";
const std::string kNewProgram = "#!/bin/sh\necho new 0.2.99\n";

// A content-delivery network with a feed and packages, answered from a table.
class Cdn {
 public:
  Cdn()
      : m_server([this](const testing::SeenRequest& r) {
          // The server may look up a file while the test publishes another, so both sides take the
          // lock. The target must match a stored path exactly, and anything else is answered with
          // 404.
          std::lock_guard lock(m_mutex);
          auto it = m_files.find(r.target);
          if (it == m_files.end()) return Action{Action::Respond, 404, {}, "not found"};
          return Action{Action::Respond, 200, {}, it->second};
        }) {}
  void put(const std::string& path, std::string body) {
    std::lock_guard lock(m_mutex);
    m_files[path] = std::move(body);
  }
  std::string url(const std::string& path) const { return m_server.url(path); }
  // Counts since the server started. A test with several cases takes the difference before and
  // after each one.
  int requests_for(const std::string& path) const {
    int n = 0;
    for (const auto& r : m_server.requests()) n += r.target == path;
    return n;
  }

 private:
  std::mutex m_mutex;
  std::map<std::string, std::string> m_files;
  // Declared last, so it is built after the lock and the table that its handler uses, and
  // destroyed before them.
  testing::LoopbackServer m_server;
};

class Updates : public ::testing::Test {
 protected:
  // Gives each test its own folder with an old program that runs, and settings that point to the
  // local feed and trust the test's key. Nothing is published yet, and the staging folder is only
  // named, not created.
  void SetUp() override {
    settings.endpoint = cdn.url("/uploader-updates/latest.json");
    settings.pubkey = key.configured();
    // The local server speaks plain http on a loopback address, which HttpsOnly would refuse.
    settings.transfer.transport = Transport::HttpsOrLoopbackHttp;
    settings.transfer.user_agent = "VamoliUploader/0.2.20";
    program = std::filesystem::path(dir.path) / "app" / "vamoli-uploader";
    std::filesystem::create_directories(program.parent_path());
    testing::write_file(program, kOldProgram, true);
    staging = std::filesystem::path(dir.path) / "cache" / "updates";
  }

  // Publishes version with the package and its signature; answers the offer a check would give.
  Offer publish(const std::string& package, const std::string& signature, const std::string& version = "0.2.99") {
    cdn.put("/pkg/vamoli-uploader.tar.gz", package);
    // The package is listed under the key of the machine running the test, so a check finds it on
    // whichever platform that is.
    Json feed{{"version", version},
              {"notes", "Novidades da versão"},
              {"pub_date", "2025-05-01T12:00:00Z"},
              {"platforms", {{std::string(platform_key()), {{"url", cdn.url("/pkg/vamoli-uploader.tar.gz")},
                                                            {"signature", signature}}}}}};
    cdn.put("/uploader-updates/latest.json", feed.dump());
    // The offer can be passed straight to a download without a check. Its notes and date are left
    // empty, unlike those in the feed.
    return Offer{version, "", "", {cdn.url("/pkg/vamoli-uploader.tar.gz"), signature}};
  }

  // The version stands in the signed comment, so a package cannot be passed off as another
  // version: offered as 0.2.99 with a comment for 0.2.98, it is refused.
  std::string signed_by_us(const std::string& package, char algorithm = 'D', const std::string& version = "0.2.99") {
    return testing::sign(key, package, {.algorithm = algorithm, .trusted_comment = "timestamp:1\tversion:" + version});
  }

  // A folder that does not exist counts as empty, because a download can be refused before
  // anything is staged.
  bool staging_empty() const {
    std::error_code ec;
    return !std::filesystem::exists(staging) || std::filesystem::is_empty(staging);
  }

  // Nothing but the program in its folder: no staged file was left behind.
  bool program_folder_clean() const {
    return std::distance(std::filesystem::directory_iterator(program.parent_path()), {}) == 1;
  }

  testing::TempDir dir;
  testing::SigningKey key;
  Cdn cdn;
  UpdateSettings settings;
  std::filesystem::path program;
  std::filesystem::path staging;
  const std::string package = testing::tar_gz({{"vamoli-uploader", kNewProgram}});
};

TEST_F(Updates, CheckReadsTheFeed) {
  publish(package, signed_by_us(package));
  auto found = check_for_update(settings, "0.2.20");
  ASSERT_TRUE(found) << found.error().message;
  // The result has three outcomes: an error, success with an empty optional when there is nothing
  // newer, and success with an offer. The checks below go through them one after the other.
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->version, "0.2.99");
  EXPECT_EQ((*found)->notes, "Novidades da versão");
  EXPECT_EQ((*found)->date, "2025-05-01T12:00:00Z");
  // The running version equals the one in the feed, so the check succeeds but offers nothing.
  EXPECT_FALSE(check_for_update(settings, "0.2.99")->has_value());

  settings.endpoint = cdn.url("/missing.json");
  // The 404 makes the check itself fail, which is different from having no update.
  EXPECT_FALSE(check_for_update(settings, "0.2.20"));
  // A plain http feed outside the test profile is never fetched.
  settings.endpoint = cdn.url("/uploader-updates/latest.json");
  settings.transfer.transport = Transport::HttpsOnly;
  EXPECT_FALSE(check_for_update(settings, "0.2.20"));
  // The two requests are those of the first two checks. The missing feed has another path, and the
  // https rule refuses the last check before a request is made.
  EXPECT_EQ(cdn.requests_for("/uploader-updates/latest.json"), 2);
}

TEST_F(Updates, OnlyAVerifiedPackageIsInstalled) {
  const std::string tampered = testing::tar_gz({{"vamoli-uploader", "#!/bin/sh\necho evil\n"}});
  // The temporary key has its own random id. The comment names the right version, so the key is
  // the only thing wrong with this signature.
  const std::string other_key_signature = testing::sign(testing::SigningKey(), package, {.trusted_comment = "version:0.2.99"});
  struct Case {
    const char* name;
    std::string served;
    std::string signature;
    bool installed;
    bool fetched;  // whether the package was downloaded at all
  };
  // A wrong version, key id or encoding shows in the signature text alone, so those cases are
  // refused without fetching the package. A tampered package can be told only from its bytes, so
  // it is downloaded first and then refused.
  for (const auto& c : std::vector<Case>{
           {"valid, prehashed", package, signed_by_us(package), true, true},
           {"valid, legacy", package, signed_by_us(package, 'd'), true, true},
           {"tampered package", tampered, signed_by_us(package), false, true},
           {"signed for another version", package, signed_by_us(package, 'D', "0.2.98"), false, false},
           {"wrong key id", package, other_key_signature, false, false},
           {"bad encoding", package, "untrusted comment: x\n%%%\ntrusted comment: version:0.2.99\nAAAA\n", false, false}}) {
    SCOPED_TRACE(c.name);
    // An earlier case may have installed the new program, so the old one is put back before each.
    testing::write_file(program, kOldProgram, true);
    auto offer = publish(c.served, c.signature);
    const int before = cdn.requests_for("/pkg/vamoli-uploader.tar.gz");

    std::optional<std::uint64_t> announced;
    std::uint64_t counted = 0;
    int finished = 0;
    // The three callbacks receive the announced length, the size of each chunk and the end of the
    // transfer. The chunk sizes must add up to the size of the served file.
    DownloadEvents events{[&](std::optional<std::uint64_t> n) { announced = n; },
                          [&](std::uint64_t n) { counted += n; }, [&] { ++finished; }};
    auto downloaded = download_package(settings, offer, staging, events);
    EXPECT_EQ(cdn.requests_for("/pkg/vamoli-uploader.tar.gz") - before, c.fetched ? 1 : 0);
    if (c.fetched) {
      EXPECT_EQ(announced, c.served.size());
      EXPECT_EQ(counted, c.served.size());
      // The end is reported for the tampered package too: it marks the end of the transfer and
      // says nothing about the verification.
      EXPECT_EQ(finished, 1);
    }
    if (c.installed) {
      ASSERT_TRUE(downloaded) << downloaded.error().message;
      ASSERT_TRUE(install_program(*downloaded, program));
      EXPECT_EQ(testing::run_program(program), "new 0.2.99\n");
      // Removed here so that the check for an empty staging folder can hold for installed cases as
      // well. After a refusal the download itself must have left nothing there.
      std::filesystem::remove(*downloaded);
    } else {
      EXPECT_FALSE(downloaded);
      EXPECT_EQ(testing::read_file(program), kOldProgram);
    }
    EXPECT_TRUE(staging_empty());
    EXPECT_TRUE(program_folder_clean());
  }
}

TEST_F(Updates, AFailedInstallationLeavesTheProgramRunnable) {
  const std::string big(4096, 'x');
  // Bytes that do not compress, so that half of the archive ends inside the program.
  std::string noise(200000, '\0');
  std::uint32_t seed = 1;
  // A fixed seed gives the same bytes on each run, and the multiplication wraps at 32 bits. The
  // top 8 bits are taken because the low bits of such a generator repeat after a short cycle and
  // would compress well.
  for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  // The script exits before the noise. A half-written copy would therefore still run and print the
  // new text, so the check on the output below would notice it.
  std::string truncated = testing::tar_gz({{"vamoli-uploader", kNewProgram + "exit 0\n" + noise}});
  // Half of the compressed bytes still hold the header and the start of the program, so reading
  // breaks off in the middle of its data.
  truncated.resize(truncated.size() / 2);
  struct Case {
    const char* name;
    std::string package;
    std::uint64_t cap = kProgramSizeCap;
  };
  // Only a regular file at the top level of the archive counts as the program. "./vamoli-uploader"
  // and "vamoli-uploader" are the same entry, so having both is refused as a duplicate. The last
  // case sets a cap of 1024 bytes against a program of 4096.
  for (const auto& c : std::vector<Case>{
           {"no program inside", testing::tar_gz({{"README", "hello"}})},
           {"program is a link", testing::tar_gz({{"vamoli-uploader", "/bin/sh", Member::Symlink}})},
           {"program is a folder", testing::tar_gz({{"vamoli-uploader", "", Member::Folder}})},
           {"program twice", testing::tar_gz({{"vamoli-uploader", kNewProgram}, {"./vamoli-uploader", kNewProgram}})},
           {"program in a folder only", testing::tar_gz({{"bin/vamoli-uploader", kNewProgram}})},
           {"empty program", testing::tar_gz({{"vamoli-uploader", ""}})},
           {"damaged archive", truncated},
           {"not an archive", "just bytes"},
           {"program above the cap", testing::tar_gz({{"vamoli-uploader", big}}), 1024}}) {
    SCOPED_TRACE(c.name);
    auto path = std::filesystem::path(dir.path) / "package.tar.gz";
    testing::write_file(path, c.package);
    // The packages here carry no signature, since install_program works on a file that has already
    // been verified. Its callers must get the path from a successful download.
    EXPECT_FALSE(install_program(path, program, c.cap));
    // The old program is not written again between cases, so each run also shows that the earlier
    // failures left it whole.
    EXPECT_EQ(testing::run_program(program), "old\n");
    EXPECT_TRUE(program_folder_clean());
  }
  // The program beside other entries, under "./", keeps the old file's permissions.
  auto path = std::filesystem::path(dir.path) / "package.tar.gz";
  testing::write_file(path, testing::tar_gz({{"LICENSE", "text"}, {"./vamoli-uploader", kNewProgram}}));
  ::chmod(program.c_str(), 0750);
  ASSERT_TRUE(install_program(path, program));
  EXPECT_EQ(testing::run_program(program), "new 0.2.99\n");
  // The archive stores the program with mode 0755, so 0750 can only have come from the file that
  // was replaced.
  EXPECT_EQ(std::filesystem::status(program).permissions(), std::filesystem::perms(0750));
}

// The page's side of a command: the answer and the channel's records.
struct Call {
  // Turns the two callbacks into a future of a flag and a value. A promise can be set once, so a
  // second answer to the same command would throw. A rejection's text is wrapped as a JSON string,
  // which is why the tests compare it with Json(...).
  struct Answer : Responder {
    std::promise<std::pair<bool, Json>> done;
    void on_resolve(Json value) override { done.set_value({true, std::move(value)}); }
    void on_reject(std::string message) override { done.set_value({false, Json(message)}); }
  };
  // The lock allows a command to send its records from another thread. The tests read the list
  // after the command has answered.
  struct Records : Channel {
    std::mutex mutex;
    std::vector<Json> records;
    void send(Json record) override {
      std::lock_guard lock(mutex);
      records.push_back(std::move(record));
    }
  };

  // Calls the plugin's command by name and blocks until it is answered, so a command that never
  // answers hangs the test. An unknown name throws from at().
  std::pair<bool, Json> run(Plugin& plugin, AppHandle& app, const std::string& command, Json args = Json::object()) {
    auto answer = std::make_shared<Answer>();
    auto future = answer->done.get_future();
    InvokeRequest request;
    request.command = command;
    request.payload = std::move(args);
    request.window_label = "main";
    request.responder = answer;
    // Whatever channel the arguments name, the command gets the one of this Call. The records of
    // several commands run through the same Call therefore add up in one list.
    request.channels = [this](const Json&) -> Result<std::shared_ptr<Channel>> { return std::shared_ptr<Channel>(channel); };
    plugin.commands.at(command)(request, app);
    return future.get();
  }
  std::shared_ptr<Records> channel = std::make_shared<Records>();
};

TEST_F(Updates, PluginCommandsFromCheckToInstall) {
  plugins::UpdaterOptions options{settings, "0.2.20", program, staging};
  // The plugin keeps state between commands: the offers it found and the version it installed. The
  // commands below build on each other and need this same instance.
  auto plugin = plugins::updater(options);
  AppHandle app(generate_context());

  publish(package, signed_by_us(package));
  Call call;
  auto [found, info] = call.run(plugin, app, "check");
  ASSERT_TRUE(found) << info;
  EXPECT_EQ(info["version"], "0.2.99");
  EXPECT_EQ(info["currentVersion"], "0.2.20");
  EXPECT_EQ(info["notes"], "Novidades da versão");
  EXPECT_EQ(info["date"], "2025-05-01T12:00:00Z");
  // The rid is the handle of an offer that the plugin holds. The page sends back this number, not
  // the offer, so the URL and signature stay on the plugin's side.
  ASSERT_TRUE(info["rid"].is_number_unsigned());

  auto [ok, value] = call.run(plugin, app, "download_and_install", {{"rid", info["rid"]}, {"onEvent", "__CHANNEL__:1"}});
  ASSERT_TRUE(ok) << value;
  EXPECT_EQ(testing::run_program(program), "new 0.2.99\n");
  // Started with the length, Progress records that add up to it, Finished last.
  const auto& records = call.channel->records;
  // Started, at least one Progress and Finished make three. The check also guards the front and
  // back access below.
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(records.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
  EXPECT_EQ(records.back(), (Json{{"event", "Finished"}}));
  std::uint64_t sum = 0;
  // Leaves out the first and the last record. Comparing i + 1 with the size avoids subtracting
  // from an unsigned number.
  for (std::size_t i = 1; i + 1 < records.size(); ++i) {
    EXPECT_EQ(records[i]["event"], "Progress");
    sum += records[i]["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(sum, package.size());

  // Installed: the same version is no longer offered, and nothing older goes over it.
  EXPECT_EQ(call.run(plugin, app, "check"), (std::make_pair(true, Json(nullptr))));
  const std::string older = testing::tar_gz({{"vamoli-uploader", "#!/bin/sh\necho 0.2.50\n"}});
  {
    // Also told that 0.2.20 is running, though 0.2.99 has been installed by now. Its view of the
    // installed version is its own.
    plugins::UpdaterOptions stale{settings, "0.2.20", program, staging};
    auto other_window = plugins::updater(stale);
    // Replaces the feed and the package at the same addresses, so the next check sees 0.2.50 as
    // the published version.
    publish(older, signed_by_us(older, 'D', "0.2.50"), "0.2.50");
    auto [found_older, older_info] = call.run(other_window, app, "check");
    ASSERT_TRUE(found_older);
    // This plugin instance never installed anything, so it offers 0.2.50; the plugin that did
    // refuses an rid it does not hold.
    EXPECT_EQ(call.run(plugin, app, "download_and_install", {{"rid", older_info["rid"]}, {"onEvent", "__CHANNEL__:1"}}),
              std::make_pair(false, Json(plugins::kUpdateInstallFailed)));
  }
  EXPECT_EQ(testing::run_program(program), "new 0.2.99\n");

  // Bad arguments are refused by name.
  auto [bad, text] = call.run(plugin, app, "install", {{"rid", "1"}});
  EXPECT_FALSE(bad);
  EXPECT_EQ(text, "invalid args `rid` for command `install`: expected a non-negative integer");
}

// Offers held from earlier checks are installed only while they are newer than what runs or was
// installed since: a window never puts back the version another one just replaced.
TEST_F(Updates, PluginNeverInstallsAVersionAtOrBelowTheInstalledOne) {
  const std::string middle = testing::tar_gz({{"vamoli-uploader", "#!/bin/sh\necho 0.2.50\n"}});
  struct Case {
    const char* name;
    std::string held_package;
    std::string held_version;
  };
  // Both held versions are newer than the running 0.2.20, so both are offered at first. Once
  // 0.2.99 is installed, one is below it and the other equal to it.
  for (const auto& c : std::vector<Case>{{"an older version", middle, "0.2.50"}, {"the same version", package, "0.2.99"}}) {
    SCOPED_TRACE(c.name);
    testing::write_file(program, kOldProgram, true);
    // A new plugin for each case, because one that had installed 0.2.99 would have nothing to
    // offer in the second check of the next case.
    auto plugin = plugins::updater(plugins::UpdaterOptions{settings, "0.2.20", program, staging});
    AppHandle app(generate_context());
    Call call;
    // Checked and downloaded first, installed last.
    publish(c.held_package, signed_by_us(c.held_package, 'D', c.held_version), c.held_version);
    auto [found_held, held] = call.run(plugin, app, "check");
    ASSERT_TRUE(found_held) << held;
    // The held package is downloaded and verified here, so the refusal at the end can come only
    // from comparing versions, not from a bad package.
    ASSERT_TRUE(call.run(plugin, app, "download", {{"rid", held["rid"]}, {"onEvent", "__CHANNEL__:1"}}).first);
    publish(package, signed_by_us(package));
    // The second check adds another offer and leaves the first rid with its downloaded package.
    // This is the situation of two windows that checked at different times.
    auto [found_newest, newest] = call.run(plugin, app, "check");
    ASSERT_TRUE(found_newest) << newest;
    ASSERT_TRUE(call.run(plugin, app, "download_and_install", {{"rid", newest["rid"]}, {"onEvent", "__CHANNEL__:1"}}).first);
    ASSERT_EQ(testing::run_program(program), "new 0.2.99\n");

    // The version is compared at the moment of installing. A check made only when the offer was
    // found would let 0.2.50 go over 0.2.99.
    EXPECT_EQ(call.run(plugin, app, "install", {{"rid", held["rid"]}}),
              std::make_pair(false, Json(plugins::kUpdateInstallFailed)));
    EXPECT_EQ(testing::run_program(program), "new 0.2.99\n");
    EXPECT_TRUE(program_folder_clean());
  }
}

TEST_F(Updates, PluginRefusesATamperedPackageWithTheFailureText) {
  plugins::UpdaterOptions options{settings, "0.2.20", program, staging};
  auto plugin = plugins::updater(options);
  AppHandle app(generate_context());
  // The signature is a good one, but for the real package and not for the one served. The check
  // reads only the feed and so still succeeds; the difference shows once the bytes are downloaded.
  publish(testing::tar_gz({{"vamoli-uploader", "#!/bin/sh\necho evil\n"}}), signed_by_us(package));
  Call call;
  auto [found, info] = call.run(plugin, app, "check");
  ASSERT_TRUE(found);
  EXPECT_EQ(call.run(plugin, app, "download", {{"rid", info["rid"]}, {"onEvent", "__CHANNEL__:1"}}),
            std::make_pair(false, Json(plugins::kUpdateInstallFailed)));
  // The failed download left no package under this rid, so there is nothing to install. The page
  // gets the same failure text for both commands.
  EXPECT_EQ(call.run(plugin, app, "install", {{"rid", info["rid"]}}),
            std::make_pair(false, Json(plugins::kUpdateInstallFailed)));
  EXPECT_EQ(testing::run_program(program), "old\n");
  EXPECT_TRUE(staging_empty());
}

}  // namespace
}  // namespace vamoli::fw::update
