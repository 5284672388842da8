// Throughput and peak memory of the photo archive and the single-file download, beside curl
// fetching the same files from the same loopback fake in the same run. Each measured run happens
// in a child process, so its peak resident memory is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "downloads/commands.h"
#include "downloads/photos_zip.h"
#include "fake_downloads.h"

namespace {

using namespace vamoli;
using testing::FakeDownloads;

// The figures of one measured run, or of several runs merged by median. The parent fills them in,
// because nothing but an exit status comes back from the child; ok starts false until that status
// has been read.
struct Figures {
  double seconds = 0;
  double peak_mb = 0;
  bool ok = false;
};

// Runs work in a child process and measures its wall time and peak resident memory.
Figures measure(const std::function<bool()>& work) {
  // Empties the stdio buffers before the fork, so the child holds no copy of pending output that
  // it could write a second time.
  std::fflush(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  // The child reports its bool as exit status 0 or 1, and _exit ends it without running the
  // parent's exit handlers or static destructors.
  if (pid == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Figures f;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Linux gives ru_maxrss in kilobytes: 204800 becomes 200 MB.
  f.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return f;
}

// Sorts by time and takes the middle run, so 3, 1 and 2 seconds give 2; an even count takes the
// upper of the two middle runs. The list must not be empty, which main ensures by raising --runs
// to at least 1.
Figures median(std::vector<Figures> runs) {
  std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
  Figures m = runs[runs.size() / 2];
  // Memory and success are not medians: the highest peak of the runs is kept, and one failed run
  // marks the whole figure as failed.
  for (const auto& r : runs) {
    m.peak_mb = std::max(m.peak_mb, r.peak_mb);
    m.ok = m.ok && r.ok;
  }
  return m;
}

// Puts each URL and its output name in a config file, which keeps the command line short for
// hundreds of photos. It runs inside the measured child, so starting the shell and deleting the
// outputs count towards the time.
bool run_curl(const std::vector<std::string>& urls, const std::string& dir, int parallel) {
  auto config = dir + "/curl.cfg";
  {
    // The inner block closes the stream, which writes the config out before curl reads it.
    std::ofstream out(config);
    for (std::size_t i = 0; i < urls.size(); ++i)
      out << "url = \"" << urls[i] << "\"\noutput = \"" << dir << "/curl-" << i << "\"\n";
  }
  // Needs VAMOLI_TEST_CA_FILE in the environment. With -f an HTTP error status makes curl fail
  // instead of saving the error page.
  std::string cmd = "curl -sSf --cacert '" + std::string(std::getenv("VAMOLI_TEST_CA_FILE")) + "' ";
  if (parallel > 1) cmd += "--parallel --parallel-max " + std::to_string(parallel) + " ";
  cmd += "-K '" + config + "' 2>/dev/null";
  int rc = std::system(cmd.c_str());
  for (std::size_t i = 0; i < urls.size(); ++i) std::remove((dir + "/curl-" + std::to_string(i)).c_str());
  return rc == 0;
}

// Takes the progress messages and drops them, so the archive command has a channel to report to at
// no further cost.
class Discard final : public fw::Channel {
 public:
  void send(Json) override {}
};

// Calls the command directly with the arguments it reads by name. The archive is removed even
// after a failure, so the next run starts without one.
bool run_zip(const std::vector<std::string>& urls, const std::string& dest) {
  lib::CommandCall call{"download_photos_zip"};
  std::vector<std::any> files;
  for (std::size_t i = 0; i < urls.size(); ++i)
    files.emplace_back(downloads::ZipEntry{urls[i], "foto_" + std::to_string(i) + ".jpg"});
  call.args.set("files", std::move(files));
  call.args.set("destPath", dest);
  call.args.set("onProgress", std::shared_ptr<fw::Channel>(std::make_shared<Discard>()));
  auto answer = downloads::download_photos_zip(call);
  if (!answer) std::fprintf(stderr, "download_photos_zip: %s\n", answer.error().message.c_str());
  std::remove(dest.c_str());
  return answer.ok();
}

bool run_file(const std::string& url, const std::string& dest) {
  lib::CommandCall call{"download_file_to"};
  call.args.set("url", url);
  call.args.set("destPath", dest);
  auto answer = downloads::download_file_to(call);
  if (!answer) std::fprintf(stderr, "download_file_to: %s\n", answer.error().message.c_str());
  std::remove(dest.c_str());
  return answer.ok();
}

// total_mb is the size that was asked for, not a count of received bytes: 4000 MB in 8 s prints
// 500 MB/s. A failed run still prints, with its mark.
void print(const char* name, const Figures& f, double total_mb) {
  std::printf("  %-38s %8.1f MB/s  %7.2f s  peak RSS %7.1f MB%s\n", name, total_mb / f.seconds, f.seconds, f.peak_mb,
              f.ok ? "" : "  (FAILED)");
}

}  // namespace

int main(int argc, char** argv) {
  int photos = 200, photo_mb = 20, file_mb = 1024, runs = 3;
  // Arguments are read in pairs; a last key without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    int value = std::atoi(argv[i + 1]);
    if (key == "--photos") photos = value;
    else if (key == "--photo-mb") photo_mb = value;
    else if (key == "--file-mb") file_mb = value;
    else if (key == "--runs") runs = std::max(1, value);
  }
  auto& fake = FakeDownloads::get();
  testing::ScratchDir dir;
  const std::string folder = dir.path.string();

  std::vector<std::string> photo_urls;
  // Widened to 64 bits before the shift, which turns megabytes into bytes: 20 becomes 20971520.
  const std::uint64_t photo_bytes = static_cast<std::uint64_t>(photo_mb) << 20;
  for (int i = 0; i < photos; ++i)
    photo_urls.push_back(fake.url("files.cdn.localhost", "/file/f" + std::to_string(i) + ".jpg?size=" +
                                                            std::to_string(photo_bytes) + "&seed=" + std::to_string(i % 7)));
  const double archive_mb = static_cast<double>(photos) * photo_mb;

  std::vector<Figures> ours, theirs;
  // The two sides take turns within each round, so a change in the machine's load touches both.
  for (int r = 0; r < runs; ++r) {
    ours.push_back(measure([&] { return run_zip(photo_urls, folder + "/fotos.zip"); }));
    theirs.push_back(measure([&] { return run_curl(photo_urls, folder, 3); }));
  }
  auto zip = median(ours), curl_zip = median(theirs);
  std::printf("Photo archive: %d photos x %d MB, median of %d runs\n", photos, photo_mb, runs);
  print("download_photos_zip (synced)", zip, archive_mb);
  print("curl, 3 in parallel, to files", curl_zip, archive_mb);
  // Both sides move the same megabytes, so the throughput ratio is the inverse ratio of times: 10
  // s for curl against 8 s gives 1.25, and above 1 the archive command is faster.
  std::printf("  throughput ratio (ours / curl): %.2f\n\n", curl_zip.seconds / zip.seconds);

  const std::uint64_t file_bytes = static_cast<std::uint64_t>(file_mb) << 20;
  const auto sized = fake.url("files.cdn.localhost", "/file/big.bin?size=" + std::to_string(file_bytes));
  const auto chunked = sized + "&chunked=1";
  std::vector<Figures> with_length, without_length, curl_with, curl_without;
  // The same alternation over four cases: both programs, each with the plain URL and with the
  // chunked one.
  for (int r = 0; r < runs; ++r) {
    with_length.push_back(measure([&] { return run_file(sized, folder + "/big.bin"); }));
    without_length.push_back(measure([&] { return run_file(chunked, folder + "/big.bin"); }));
    curl_with.push_back(measure([&] { return run_curl({sized}, folder, 1); }));
    curl_without.push_back(measure([&] { return run_curl({chunked}, folder, 1); }));
  }
  std::printf("Single file: %d MB, median of %d runs\n", file_mb, runs);
  print("download_file_to, with length (synced)", median(with_length), file_mb);
  print("download_file_to, no length (synced)", median(without_length), file_mb);
  print("curl, with length", median(curl_with), file_mb);
  print("curl, without length", median(curl_without), file_mb);
  std::printf("  throughput ratio with length (ours / curl): %.2f\n",
              median(curl_with).seconds / median(with_length).seconds);
  return 0;
}
