// Whole installations against the loopback CDN fake, the status and the inline commands.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "command/command.h"
#include "harness.h"
#include "mediatools/commands.h"
#include "mediatools/install.h"
#include "mediatools/status.h"
#include "mediatools/tools.h"

namespace vamoli::mediatools {
namespace {

namespace fs = std::filesystem;
using testing::FakeCdn;

// What one installation left to check: its outcome and the progress records in the order they were
// reported.
struct Attempt {
  Result<void> result = success();
  std::vector<Json> records;
  // Collapses runs of equal stages, so many download records count as one step. A stage that came
  // back later would be listed again, which lets a test notice a wrong order.
  std::vector<std::string> stages() const {
    std::vector<std::string> out;
    for (const auto& r : records)
      if (out.empty() || out.back() != r.at("stage")) out.push_back(r.at("stage").get<std::string>());
    return out;
  }
};

// Gives each test an empty tools folder, a package folder of its own and a cleared request log. A
// test publishes a package, points the manifest at it, runs install() and then looks at the
// result, the records, the log and the files.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::reset_tools_dir();
    std::string templ = (fs::temp_directory_path() / "vamoli-mtp-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    packages = templ;
    cdn().clear();
    // The fake process is shared by the whole program, so it has to be pointed at this test's new
    // folder each time.
    cdn().root(packages);
  }
  void TearDown() override {
    fs::remove_all(packages);
    testing::reset_tools_dir();
  }
  static FakeCdn& cdn() { return FakeCdn::get(); }

  // Publishes a package of the given members under /pkg/NAME and returns its digest.
  std::string publish(const std::string& name, const std::vector<testing::ZipMember>& members) {
    // The digest is taken from the finished file, so it covers the archive bytes to be served and
    // not the members that went in.
    testing::write_zip(packages / name, members);
    return testing::sha256_hex(testing::read_file(packages / name));
  }
  // A manifest with one entry for this machine.
  void manifest(Json entry, std::string version = "9.9") {
    // The entry is free-form JSON, so a test can leave out a field or add program names. It is
    // filed under platform_key(), the same key install_from() asks for.
    cdn().manifest(Json{{"version", version}, {"platforms", {{std::string(platform_key()), std::move(entry)}}}}.dump());
  }
  std::string pkg_url(const std::string& path) const { return cdn().url("cdn.localhost", path); }
  Attempt install(std::uint64_t cap = kPackageSizeCap) { return install_from(cdn().url("cdn.localhost", ""), cap); }
  // base: where the manifest's fixed path is appended.
  Attempt install_from(const std::string& base, std::uint64_t cap = kPackageSizeCap) {
    // Builds the settings for one run: the address the manifest is fetched from, the host that
    // packages may come from, and the private tools folder.
    InstallSettings settings;
    settings.cdn = {base, "cdn.localhost"};
    settings.tools_dir = testing::tools_dir();
    settings.platform = std::string(platform_key());
    settings.size_cap = cap;
    settings.client_options = installer_client_options();
    // Keeps a proxy configured on the machine from taking the loopback requests.
    settings.client_options.proxy = http::ProxyMode::None;
    // The fake's certificate is issued by its own CA, so HTTPS checks stay on and pass once that
    // CA is added.
    settings.client_options.extra_ca_file = cdn().ca();
    Attempt run;
    // The callback appends to run.records while the installation is still going, so run has to
    // exist before the call.
    run.result = install_tools(settings, [&](Json r) { run.records.push_back(std::move(r)); });
    return run;
  }
  // An empty string stands for success, so a comparison with "" checks that the installation
  // worked.
  std::string error_of(const Attempt& run) const { return run.result.ok() ? "" : run.result.error().message; }
  static fs::path tmp() { return testing::tools_dir() / "tmp"; }
  // What a run cut short by the end of the process leaves behind.
  static void leave_stale_tmp() {
    testing::write_file(tmp() / "pacote.zip", "partial");
    testing::write_file(tmp() / "stage" / "ffmpeg", testing::kGoodProgram, true);
  }
  // Lists the host of each logged request, port included, as in "cdn.localhost:8443". A request
  // sent to a foreign name would show up here even though the same process answers it.
  std::vector<std::string> hosts_requested() {
    std::vector<std::string> out;
    for (const auto& entry : cdn().command({{"cmd", "log"}})) out.push_back(entry.at("host").get<std::string>());
    return out;
  }

  fs::path packages;
};

// The programs sit two folders deep, while the tests look for them directly in bin, so their
// archive folders must be dropped on extraction.
const std::vector<testing::ZipMember> kGoodPair = {{"tools-9.9/bin/ffmpeg", std::string(testing::kGoodProgram)},
                                                   {"tools-9.9/bin/ffprobe", std::string(testing::kGoodProgram)}};

TEST_F(Install, InstallsTheVerifiedPairWithEveryStageInOrder) {
  const auto sha = publish("p.zip", kGoodPair);
  // Spaces around the digest and, after the loop, capital letters: a manifest written that way
  // must still match.
  std::string padded = "  " + sha + " ";
  for (auto& c : padded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  manifest({{"url", pkg_url("/pkg/p.zip")}, {"sha256", padded}});

  auto run = install();
  ASSERT_TRUE(run.result.ok()) << error_of(run);
  EXPECT_EQ(run.stages(), (std::vector<std::string>{"manifesto", "baixando", "verificando", "extraindo", "validando", "pronto"}));
  const auto size = fs::file_size(packages / "p.zip");
  EXPECT_EQ(run.records.front().dump(),
            R"({"stage":"manifesto","percent":2.0,"receivedBytes":0,"totalBytes":0,"message":"Consultando os componentes disponíveis"})");
  // The last four records belong to the closing stages, one each, so the fifth from the end is the
  // final download record. It must show the full size at 80 percent.
  const Json& last_block = run.records[run.records.size() - 5];
  EXPECT_EQ(last_block.at("percent"), 80.0);
  EXPECT_EQ(last_block.at("receivedBytes"), size);
  const std::vector<std::pair<std::string, std::string>> tail = {
      {"verificando", "Conferindo a assinatura do pacote"}, {"extraindo", "Instalando os componentes"},
      {"validando", "Conferindo a instalação"}, {"pronto", "Componentes instalados"}};
  // The percentages of the four closing stages, in the order of tail. The byte counts stay at the
  // package size through all of them.
  const double percents[] = {82, 86, 94, 100};
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const Json& r = run.records[run.records.size() - 4 + i];
    EXPECT_EQ(r.at("stage"), tail[i].first);
    EXPECT_EQ(r.at("message"), tail[i].second);
    EXPECT_EQ(r.at("percent"), percents[i]);
    EXPECT_EQ(r.at("receivedBytes"), size);
    EXPECT_EQ(r.at("totalBytes"), size);
  }

  const auto dir = testing::tools_dir();
  for (const char* name : {"ffmpeg", "ffprobe"}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir / "bin" / name).c_str(), &st), 0) << name;
    // The mask includes the set-user, set-group and sticky bits, so the mode has to be exactly
    // 0755.
    EXPECT_EQ(st.st_mode & 07777, 0755u) << name;
  }
  EXPECT_EQ(testing::read_file(dir / "installed.json"), R"({"version":"9.9"})");
  EXPECT_FALSE(fs::exists(dir / "tmp"));

  const Json status = tools_status();
  // Comparing the dumped text checks the order of the keys as well as their values.
  EXPECT_EQ(status.dump(), Json({{"ffmpeg", (dir / "bin/ffmpeg").string()}, {"ffprobe", (dir / "bin/ffprobe").string()},
                                 {"managed", true}, {"managedVersion", "9.9"}, {"versionLabel", "ffmpeg version 9.9-test"},
                                 {"platform", platform_key()}})
                               .dump());
  EXPECT_EQ(resolve_tool("ffprobe"), dir / "bin/ffprobe");
}

TEST_F(Install, RenamedProgramsAndAnAnnouncedlessDownload) {
  // The member named ffmpeg is a decoy that exits with 3. The manifest names ffmpeg-7.1 instead,
  // so taking the decoy would fail the check that runs the programs.
  const auto sha = publish("r.zip", {{"ffmpeg-7.1", std::string(testing::kGoodProgram)},
                                     {"ffmpeg", "#!/bin/sh\nexit 3\n"},
                                     {"probe", std::string(testing::kGoodProgram)}});
  manifest({{"url", pkg_url("/pkg/r.zip?chunked=1")}, {"sha256", sha}, {"ffmpeg", "ffmpeg-7.1"}, {"ffprobe", "probe"}});
  auto run = install();
  ASSERT_TRUE(run.result.ok()) << error_of(run);
  for (const auto& r : run.records) {
    // With a chunked answer no length is announced, so a share can't be worked out: the percentage
    // stays at 5 and the total at 0.
    if (r.at("stage") != "baixando") continue;
    EXPECT_EQ(r.at("percent"), 5.0);
    EXPECT_EQ(r.at("totalBytes"), 0);
  }
  const auto bin = testing::tools_dir() / "bin";
  // The chosen program is installed under the plain name, and its archive name doesn't appear
  // beside it.
  EXPECT_EQ(testing::read_file(bin / "ffmpeg"), testing::kGoodProgram);
  EXPECT_FALSE(fs::exists(bin / "ffmpeg-7.1"));
  EXPECT_FALSE(fs::exists(bin / "probe"));
}

TEST_F(Install, RefusalsBeforeAnyDownload) {
  const auto sha = publish("p.zip", kGoodPair);
  const std::string key(platform_key());
  // Each manifest is valid JSON but fails a different check: no entry for this platform, plain
  // HTTP, a foreign host, or no digest. The expected message tells which check refused it.
  struct Case {
    std::string manifest;
    std::string error;
  } cases[] = {
      {R"({"version":"1","platforms":{"macos-aarch64":{"url":"x","sha256":"y"}}})",
       "Ainda não há um pacote de componentes publicado para esta máquina (" + key + ")."},
      {Json{{"version", "1"}, {"platforms", {{key, {{"url", "http://cdn.localhost/pkg/p.zip"}, {"sha256", sha}}}}}}.dump(),
       "O download dos componentes exige HTTPS."},
      {Json{{"version", "1"}, {"platforms", {{key, {{"url", cdn().url("other.localhost", "/pkg/p.zip")}, {"sha256", sha}}}}}}.dump(),
       "Origem não autorizada para os componentes: other.localhost"},
      // Downloaded programs run only after a published digest matched.
      {Json{{"version", "1"}, {"platforms", {{key, {{"url", pkg_url("/pkg/p.zip")}}}}}}.dump(),
       "Lista de componentes inválida: sha256 ausente"},
  };
  for (const auto& c : cases) {
    cdn().clear();
    cdn().manifest(c.manifest);
    // Planted before each run, because a refusal that comes this early must still clear what an
    // earlier run left.
    leave_stale_tmp();
    auto run = install();
    EXPECT_EQ(error_of(run), c.error);
    // The manifest is the one path in the log, which proves that the refusal came before a package
    // request.
    EXPECT_EQ(cdn().paths(), std::vector<std::string>{"/uploader-tools/manifest.json"});
    EXPECT_FALSE(fs::exists(tmp())) << c.error;
  }
  cdn().manifest("{not json");
  EXPECT_TRUE(error_of(install()).starts_with("Lista de componentes inválida: "));
  cdn().manifest("");
  // A null text withdraws the manifest, and the fake then answers 404.
  cdn().command({{"cmd", "manifest"}, {"text", nullptr}});
  EXPECT_EQ(error_of(install()), "Não foi possível consultar os componentes: status HTTP 404");
}

TEST_F(Install, DownloadAndExtractionFailuresLeaveNoTmp) {
  const auto sha = publish("p.zip", kGoodPair);
  testing::write_file(packages / "junk.zip", "not a zip archive");
  const auto junk_sha = testing::sha256_hex("not a zip archive");
  // The cap differs by row so that a chosen limit is the one hit. "/pkg/p.zip" with a cap of 10 is
  // too large, while "/stream/1000" fits under its cap and fails on the digest. The junk file is
  // published with its own digest, so it gets past that check and fails as an archive.
  struct Case {
    std::string path;
    std::uint64_t cap;
    std::string error;
    std::string sha;
  } cases[] = {
      {"/huge", kPackageSizeCap, "O pacote de componentes veio maior do que o esperado.", sha},
      {"/stream/300000", 100000, "O pacote de componentes veio maior do que o esperado.", sha},
      {"/pkg/p.zip", 10, "O pacote de componentes veio maior do que o esperado.", sha},
      {"/pkg/p.zip?chunked=1", 100, "O pacote de componentes veio maior do que o esperado.", sha},
      {"/status/404", kPackageSizeCap, "Falha ao baixar os componentes: status HTTP 404", sha},
      {"/stream/1000", kPackageSizeCap, "O pacote baixado não confere com a assinatura publicada.", sha},
      {"/pkg/junk.zip", kPackageSizeCap, "Pacote de componentes inválido: ", junk_sha},
      {"/to?location=" + cdn().url("other.localhost", "/pkg/p.zip"), kPackageSizeCap,
       "Falha ao baixar os componentes: ", sha},
      {"/to?location=" + cdn().url("cdn.localhost", "/pkg/p.zip").replace(0, 5, "http"), kPackageSizeCap,
       "Falha ao baixar os componentes: ", sha},
  };
  for (const auto& c : cases) {
    // Rows must not help each other: without the reset, a bin folder left by one row would fail
    // the next one's check.
    testing::reset_tools_dir();
    leave_stale_tmp();
    manifest({{"url", pkg_url(c.path)}, {"sha256", c.sha}});
    auto run = install(c.cap);
    // Compared by prefix, because some rows give just the fixed start of a message that goes on
    // with details.
    EXPECT_TRUE(error_of(run).starts_with(c.error)) << c.path << ": " << error_of(run);
    EXPECT_FALSE(fs::exists(tmp())) << c.path;
    EXPECT_FALSE(fs::exists(testing::tools_dir() / "bin")) << c.path;
  }
}

// The digest check must stand on its own: a sound package that is not the published one.
TEST_F(Install, ASoundPackageWithAnotherDigestIsRefused) {
  const auto published = publish("p.zip", kGoodPair);
  // The extra "#" begins a shell comment after the last line, so the program still runs. The
  // digest is then the one thing wrong with this package.
  publish("other.zip", {{"ffmpeg", std::string(testing::kGoodProgram) + "#"}, {"ffprobe", std::string(testing::kGoodProgram)}});
  manifest({{"url", pkg_url("/pkg/other.zip")}, {"sha256", published}});
  auto run = install();
  EXPECT_EQ(error_of(run), "O pacote baixado não confere com a assinatura publicada.");
  // The run ends in the digest stage, so nothing was unpacked from the refused package.
  EXPECT_EQ(run.stages().back(), "verificando");
  EXPECT_FALSE(fs::exists(testing::tools_dir() / "bin"));
  EXPECT_FALSE(fs::exists(tmp()));
}

// Behind a matching digest, a small package could still extract to gigabytes, and a huge manifest
// was read whole.
TEST_F(Install, ExtractionAndManifestAreBounded) {
  const std::uint64_t cap = 100000;
  // A program that runs, padded by a comment that deflates to almost nothing.
  std::string padded(testing::kGoodProgram);
  // Brings the program to kExtractRatio * cap + 1 bytes, one more than the extraction limit for
  // this cap.
  padded.append(kExtractRatio * cap + 1 - padded.size(), '#');
  const auto sha = publish("bomb.zip", {{"ffmpeg", padded}, {"ffprobe", std::string(testing::kGoodProgram)}});
  // The packed file must be smaller than the cap. Otherwise the download limit would refuse it
  // with the same message and the extraction limit would go untested.
  ASSERT_LT(fs::file_size(packages / "bomb.zip"), cap);
  manifest({{"url", pkg_url("/pkg/bomb.zip")}, {"sha256", sha}});
  EXPECT_EQ(error_of(install(cap)), "O pacote de componentes veio maior do que o esperado.");
  EXPECT_FALSE(fs::exists(testing::tools_dir() / "bin"));
  EXPECT_FALSE(fs::exists(tmp()));

  // The same package installs under a cap whose extraction limit holds its programs.
  testing::reset_tools_dir();
  // Doubling the cap doubles the extraction limit too, so the refusal above came from the size and
  // not from a fault in the package.
  EXPECT_EQ(error_of(install(2 * cap)), "");

  // The padding alone is as long as the cap, and the JSON around it goes beyond. The text is well
  // formed, so size is the reason for the refusal.
  cdn().manifest(R"({"version":"1","platforms":{},"pad":")" + std::string(kManifestSizeCap, 'x') + R"("})");
  EXPECT_EQ(error_of(install()), "Não foi possível consultar os componentes: lista de componentes grande demais");
}

TEST_F(Install, ManifestAndPackageRedirectsStayOnTheNetworksHost) {
  const auto sha = publish("p.zip", kGoodPair);
  // The manifest's fixed path lands in the query of the fake's redirect route, so the manifest
  // request itself is answered with a redirect to the address given.
  const auto via = [](const std::string& target) { return cdn().url("cdn.localhost", "/to?location=") + target; };
  // The package address is a redirect as well, so one run follows a redirect for the manifest and
  // another for the package.
  manifest({{"url", pkg_url("/to?location=" + pkg_url("/pkg/p.zip"))}, {"sha256", sha}});
  // The fixed manifest path is appended to this base, which makes the redirect target end in
  // /uploader-tools/manifest.json on the same host.
  auto run = install_from(via(cdn().url("cdn.localhost", "")));
  ASSERT_TRUE(run.result.ok()) << error_of(run);
  // The log holds paths without their queries, so each redirect shows as a bare "/to" before the
  // address it led to.
  EXPECT_EQ(cdn().paths(), (std::vector<std::string>{"/to", "/uploader-tools/manifest.json", "/to", "/pkg/p.zip"}));

  // Two targets to refuse: another host over HTTPS, and the right host over plain HTTP. replace()
  // swaps the five letters of "https" for "http".
  for (const auto& target : {cdn().url("other.localhost", ""), cdn().url("cdn.localhost", "").replace(0, 5, "http")}) {
    testing::reset_tools_dir();
    cdn().clear();
    run = install_from(via(target));
    EXPECT_TRUE(error_of(run).starts_with("Não foi possível consultar os componentes: ")) << target << ": " << error_of(run);
    // A refused target is never requested.
    EXPECT_EQ(hosts_requested(), std::vector<std::string>{"cdn.localhost:" + std::to_string(cdn().port())}) << target;
    EXPECT_FALSE(fs::exists(tmp()));
  }
}

TEST_F(Install, MissingOrBrokenProgramsNeverReachBin) {
  // An earlier installation stays while the new package lacks a program ...
  testing::write_file(testing::tools_dir() / "bin/ffmpeg", testing::kGoodProgram, true);
  // Completes a working pair put in place by hand, so any change to it must come from the runs
  // below.
  testing::write_file(testing::tools_dir() / "bin/ffprobe", testing::kGoodProgram, true);
  // Holds ffmpeg alone, and the failing one, so its bytes can be told apart from the installed
  // program.
  auto sha = publish("np.zip", {{"ffmpeg", std::string(testing::kBadProgram)}});
  manifest({{"url", pkg_url("/pkg/np.zip")}, {"sha256", sha}, {"ffprobe", "ffprobe-6"}});
  // The message uses the name the manifest asked for, not the plain ffprobe.
  EXPECT_EQ(error_of(install()), "O pacote não trouxe o ffprobe-6.");
  EXPECT_EQ(testing::read_file(testing::tools_dir() / "bin/ffmpeg"), testing::kGoodProgram);
  EXPECT_FALSE(fs::exists(tmp()));  // nor the staged ffmpeg

  // A name with a folder part matches no member, although the archive does hold an ffmpeg. The
  // manifest can't steer the extraction to a path outside its folder this way.
  manifest({{"url", pkg_url("/pkg/np.zip")}, {"sha256", sha}, {"ffprobe", "../ffmpeg"}});
  EXPECT_EQ(error_of(install()), "O pacote não trouxe o ../ffmpeg.");

  // ... and programs that do not run take the whole tools folder with them.
  sha = publish("bad.zip", {{"ffmpeg", std::string(testing::kBadProgram)}, {"ffprobe", std::string(testing::kGoodProgram)}});
  // Both programs are present and the digest matches, so this package gets as far as the stage
  // that runs them.
  manifest({{"url", pkg_url("/pkg/bad.zip")}, {"sha256", sha}});
  auto run = install();
  EXPECT_EQ(error_of(run),
            "Os componentes foram baixados, mas não rodaram nesta máquina. Verifique se o pacote publicado corresponde a "
            "este sistema.");
  EXPECT_EQ(run.stages().back(), "validando");
  // The folder is gone as a whole, including the working pair of the earlier installation.
  EXPECT_FALSE(fs::exists(testing::tools_dir()));
}

TEST_F(Install, StatusWithOnlyAManagedFfmpeg) {
  const auto dir = testing::tools_dir();
  const std::string long_line(130, 'v');
  // The script prints two spaces, an é as two octal bytes, 130 letters, a byte that isn't valid
  // UTF-8, a space and a second line. The backslashes are doubled so that the shell's printf
  // receives the escapes.
  testing::write_file(dir / "bin/ffmpeg", "#!/bin/sh\nprintf '  \\303\\251" + long_line + "\\377 \\nsecond\\n'\n", true);
  testing::write_file(dir / "installed.json", R"({"version":"1.0"})");
  const Json status = tools_status();
  EXPECT_EQ(status.at("ffmpeg"), (dir / "bin/ffmpeg").string());
  // The test machine may or may not have its own ffprobe, so the expected value is looked up
  // instead of fixed.
  const auto system_probe = find_tool("ffprobe");
  EXPECT_EQ(status.at("ffprobe"), system_probe ? Json(system_probe->string()) : Json(nullptr));
  // One managed program of two doesn't count as a managed installation, and the version in
  // installed.json is then not reported either.
  EXPECT_EQ(status.at("managed"), false);
  EXPECT_TRUE(status.at("managedVersion").is_null());
  EXPECT_EQ(status.at("versionLabel"), "\xC3\xA9" + std::string(119, 'v'));  // 120 characters, not bytes

  testing::write_file(dir / "bin/ffprobe", testing::kGoodProgram, true);
  // An empty file, broken JSON, a version of the wrong type and a value that isn't an object. Each
  // costs the version, while managed depends on the two programs and stays true.
  for (const char* marker : {"", "{", R"({"version":3})", "[]"}) {
    testing::write_file(dir / "installed.json", marker);
    const Json s = tools_status();
    EXPECT_EQ(s.at("managed"), true);
    EXPECT_TRUE(s.at("managedVersion").is_null()) << marker;
  }
  // A lone invalid byte becomes U+FFFD, which is the three bytes EF BF BD in UTF-8.
  testing::write_file(dir / "bin/ffmpeg", "#!/bin/sh\nprintf '\\377\\n'\n", true);
  EXPECT_EQ(tools_status().at("versionLabel"), "\xEF\xBF\xBD");
  // Nothing is left of the line after trimming, so the label is null and not an empty string.
  testing::write_file(dir / "bin/ffmpeg", "#!/bin/sh\necho '   '\n", true);
  EXPECT_TRUE(tools_status().at("versionLabel").is_null());
}

TEST_F(Install, RemoveAndFileSizeCommands) {
  lib::CommandCall call;
  auto removed = gtv_tools_remove(call);  // nothing installed: no failure
  ASSERT_TRUE(removed.ok()) << removed.error().message;
  EXPECT_EQ(removed->at("managed"), false);

  testing::write_file(testing::tools_dir() / "bin/ffmpeg", testing::kGoodProgram, true);
  testing::write_file(testing::tools_dir() / "bin/ffprobe", testing::kGoodProgram, true);
  // Confirms that the pair is seen as installed, so the removal below has something to remove.
  ASSERT_EQ(gtv_media_tools(call)->at("managed"), true);
  removed = gtv_tools_remove(call);
  ASSERT_TRUE(removed.ok());
  EXPECT_FALSE(fs::exists(testing::tools_dir()));
  // After the removal, a system-wide ffmpeg may take over, so the answer is that path or null
  // depending on the machine.
  EXPECT_EQ(removed->at("ffmpeg"), find_tool("ffmpeg") ? Json(find_tool("ffmpeg")->string()) : Json(nullptr));

  testing::write_file(packages / "f.bin", std::string(12345, 'x'));
  // The link must report the 12,345 bytes of its target; its own size would be the length of the
  // path it stores.
  fs::create_symlink(packages / "f.bin", packages / "link");
  for (const auto& [path, size] : std::vector<std::pair<fs::path, std::uint64_t>>{
           {packages / "f.bin", 12345}, {packages / "link", 12345}}) {
    lib::CommandCall sized;
    sized.args.set("path", path.string());
    auto answer = gtv_file_size(sized);
    ASSERT_TRUE(answer.ok()) << path;
    EXPECT_EQ(*answer, size);
  }
  lib::CommandCall dir_call;
  dir_call.args.set("path", packages.string());
  EXPECT_TRUE(gtv_file_size(dir_call).ok());  // a folder answers its own size
  // A path that doesn't exist must give an error that carries both the path and the system's
  // reason.
  lib::CommandCall missing;
  missing.args.set("path", (packages / "none").string());
  EXPECT_EQ(gtv_file_size(missing).error().message,
            "Falha ao ler " + (packages / "none").string() + ": No such file or directory");
}

}  // namespace
}  // namespace vamoli::mediatools
