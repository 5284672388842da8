// download_photos_zip through its command body against the loopback fake, with the archive read
// back by Python's zipfile.
#include <gtest/gtest.h>

#include <mutex>

#include "downloads/commands.h"
#include "downloads/photos_zip.h"
#include "fake_downloads.h"

namespace vamoli::downloads {
namespace {

using testing::FakeDownloads;

// Builds archives through the photo-zip command and checks them from outside: a separate Python
// reader lists the members, the fake tells what was fetched and when, and a recording channel
// keeps the progress. call() packs the file list, the destination and the recorder into a command
// call, and python_view() turns the reader's output into JSON for member_names(). A failed call
// can still leave a readable archive, so the failure tests look at both the answer and the file.
class Recorder final : public fw::Channel {
 public:
  void send(Json record) override {
    std::lock_guard lock(m_mutex);
    m_records.push_back(std::move(record));
  }
  // Returns a copy made under the lock, so a test can walk the records without holding it.
  std::vector<Json> records() {
    std::lock_guard lock(m_mutex);
    return m_records;
  }

 private:
  // Guards m_records, so send() may come from a different thread than the one reading.
  std::mutex m_mutex;
  std::vector<Json> m_records;
};

Json python_view(const std::filesystem::path& archive) {
  // Starts at -1 so that a run which never set a status fails the check below.
  int status = -1;
  auto out = testing::run_program(
      {"python3", std::string(VAMOLI_TEST_DIR) + "/check_zip.py", archive.string(), "--test"}, &status);
  // EXPECT, not ASSERT: the fatal form returns without a value and does not compile in a function
  // that returns Json.
  EXPECT_EQ(status, 0) << out;
  return Json::parse(out);
}

std::vector<std::string> member_names(const Json& view) {
  std::vector<std::string> names;
  for (const auto& entry : view["entries"]) names.push_back(entry["name"]);
  return names;
}

class PhotosZip : public ::testing::Test {
 protected:
  void SetUp() override { fake().clear(); }
  static FakeDownloads& fake() { return FakeDownloads::get(); }
  static std::string url(std::string_view path) { return fake().url("files.cdn.localhost", path); }

  // Each list element is a std::any holding a ZipEntry by value, and the recorder goes in as a
  // pointer to its base class, fw::Channel. The recorder is shared by the calls of one test, so
  // its records add up.
  lib::Answer call(const std::vector<ZipEntry>& files, const std::filesystem::path& dest) {
    lib::CommandCall call{"download_photos_zip"};
    std::vector<std::any> list;
    for (const auto& f : files) list.emplace_back(f);
    call.args.set("files", std::move(list));
    call.args.set("destPath", dest.string());
    call.args.set("onProgress", std::shared_ptr<fw::Channel>(recorder));
    return download_photos_zip(call);
  }
  // Left unsorted, which is enough while the tests expect a single name.
  std::vector<std::string> folder_names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) names.push_back(entry.path().filename());
    return names;
  }

  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  testing::ScratchDir dir;
};

TEST_F(PhotosZip, WritesMembersInListOrderWithProgress) {
  auto dest = dir.path / "fotos.zip";
  // The first photo is the slowest: the others finish first and still land after it.
  std::vector<ZipEntry> files{
      {url("/file/1.jpg?size=50000&seed=1&delay=300"), "IMG_1.jpg"},
      {url("/hop/2/file/2.jpg?size=70000&seed=2"), "a/b/Formatura ção.jpg"},
      {url("/file/3.jpg?size=0"), "x\\vazio.jpg"},
      {url("/file/4.jpg?size=123456&seed=4&chunked=1"), "IMG_4.jpg"},
  };
  auto answer = call(files, dest);
  ASSERT_TRUE(answer) << answer.error().message;
  // The sum of the photos' own sizes, 243,456 bytes, not the size of the archive file.
  EXPECT_EQ(answer->get<std::uint64_t>(), 50'000u + 70'000u + 0u + 123'456u);

  auto view = python_view(dest);
  EXPECT_TRUE(view["bad"].is_null());
  // Folders in the given names are dropped at either kind of slash, and each member is placed
  // under "fotos/".
  EXPECT_EQ(member_names(view), (std::vector<std::string>{"fotos/IMG_1.jpg", "fotos/Formatura ção.jpg",
                                                          "fotos/vazio.jpg", "fotos/IMG_4.jpg"}));
  std::vector<std::string> progress;
  for (const auto& record : recorder->records()) progress.push_back(record.dump());
  // `done` rises in list order although the first photo arrives last, so progress follows the
  // members written, not the fetches finished. currentName is the cleaned name without the
  // "fotos/" prefix.
  EXPECT_EQ(progress, (std::vector<std::string>{
                          R"({"done":1,"total":4,"currentName":"IMG_1.jpg"})",
                          R"({"done":2,"total":4,"currentName":"Formatura ção.jpg"})",
                          R"({"done":3,"total":4,"currentName":"vazio.jpg"})",
                          R"({"done":4,"total":4,"currentName":"IMG_4.jpg"})",
                      }));
  EXPECT_EQ(folder_names(), std::vector<std::string>{"fotos.zip"});
}

TEST_F(PhotosZip, AtMostThreeFetchesAndTheFourthAfterTheFirstIsTaken) {
  std::vector<ZipEntry> files;
  // The first three are held until all three are being answered, so the test needs no timing: p1
  // then waits a little longer, and p4 must not start before p1 has been taken.
  files.push_back({url("/file/p1.jpg?size=1000&active=3&delay=200"), "p1.jpg"});
  for (int i = 2; i <= 3; ++i)
    files.push_back({url("/file/p" + std::to_string(i) + ".jpg?size=1000&active=3"), "p" + std::to_string(i) + ".jpg"});
  for (int i = 4; i <= 6; ++i)
    files.push_back({url("/file/p" + std::to_string(i) + ".jpg?size=1000"), "p" + std::to_string(i) + ".jpg"});
  auto answer = call(files, dir.path / "a.zip");
  ASSERT_TRUE(answer) << answer.error().message;
  // Exactly three: the limit is respected, and it is also used in full.
  EXPECT_EQ(fake().stats()["maxActive"], 3);
  auto events = fake().events();
  // Gives the position of an event in the fake's list. An event that is absent gives
  // events.size(), which is larger than any real position.
  auto at = [&](const std::string& event) { return std::find(events.begin(), events.end(), event) - events.begin(); };
  // p2 and p3 are not delayed, but a finished fetch does not free a place by itself. The window
  // moves on only when the next photo in list order is taken, which limits how many bodies wait in
  // memory.
  EXPECT_LT(at("sent /file/p1.jpg"), at("start /file/p4.jpg"));
  EXPECT_LT(at("start /file/p3.jpg"), at("sent /file/p1.jpg"));
}

TEST_F(PhotosZip, FailedFetchKeepsTheMembersBeforeIt) {
  auto dest = dir.path / "fotos.zip";
  // Unlike the single-file download, a failed archive does replace what the destination held, as
  // the member list below shows.
  testing::write_file(dest, "an earlier file");
  std::vector<ZipEntry> files{
      {url("/file/1.jpg?size=100"), "one.jpg"},
      {url("/status/404?delay=300"), "two.jpg"},
      {url("/file/3.jpg?size=100"), "three.jpg"},  // done long before two fails
      {url("/file/4.jpg?size=100"), "four.jpg"},
      {url("/file/5.jpg?size=100"), "five.jpg"},
  };
  auto answer = call(files, dest);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "HTTP 404 ao baixar two.jpg");
  auto view = python_view(dest);
  // three.jpg had arrived by then but stands behind the failed photo, so it is left out. The
  // archive is still finished properly and can be opened.
  EXPECT_EQ(member_names(view), std::vector<std::string>{"fotos/one.jpg"});
  EXPECT_EQ(recorder->records().size(), 1u);
  // With one.jpg taken, the window holds photos two to four.
  EXPECT_EQ(fake().count("/file/5.jpg"), 0);  // would start only once two was taken
  EXPECT_EQ(folder_names(), std::vector<std::string>{"fotos.zip"});
}

TEST_F(PhotosZip, RepeatedMemberNameEndsTheArchive) {
  auto dest = dir.path / "fotos.zip";
  auto answer = call({{url("/file/1.jpg?size=10"), "a/b/c.jpg"}, {url("/file/2.jpg?size=10"), "x\\c.jpg"}}, dest);
  ASSERT_FALSE(answer);
  // Both names reduce to "c.jpg". The second is refused, not renamed, and the first member stays
  // readable.
  EXPECT_EQ(answer.error().message, "Erro ao gravar o ZIP: nome repetido no arquivo: fotos/c.jpg");
  EXPECT_EQ(member_names(python_view(dest)), std::vector<std::string>{"fotos/c.jpg"});
}

TEST_F(PhotosZip, EmptyListMakesAnEmptyArchive) {
  auto dest = dir.path / "vazio.zip";
  auto answer = call({}, dest);
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->dump(), "0");
  // 22 bytes is the end-of-central-directory record alone, the smallest valid ZIP file.
  EXPECT_EQ(std::filesystem::file_size(dest), 22u);
  EXPECT_TRUE(recorder->records().empty());
}

TEST_F(PhotosZip, UncreatableArchiveFetchesNothing) {
  auto answer = call({{url("/file/1.jpg?size=10"), "a.jpg"}}, dir.path / "missing" / "a.zip");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "Não foi possível criar o arquivo: No such file or directory");
  // The archive file is created before the first fetch starts, so a bad destination costs no
  // traffic.
  EXPECT_TRUE(fake().log().empty());
}

}  // namespace
}  // namespace vamoli::downloads
