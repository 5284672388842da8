/*
 * Drives the optimise and cancel commands through the dispatcher and checks their answers and the
 * files left on disk. A promise turns the callback-style responder into a blocking call, so a test
 * reads as a plain sequence. Job ids link the two commands: a cancel is remembered under its id,
 * even before such a job starts. The last test runs the optimiser directly, so that a hook can
 * hold it mid-search.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "fixtures.h"
#include "framework/invoke.h"
#include "lib/dispatch.h"
#include "optimize/cancellation.h"
#include "optimize/optimizer.h"

namespace vamoli::optimize {
namespace {

using namespace testing;

// Holds one answer as (resolved, value), with a rejection's message wrapped in Json so both
// outcomes share a type. A promise can be set once and its future taken once, so each request
// needs a new responder.
class CapturingResponder final : public fw::Responder {
 public:
  std::future<std::pair<bool, Json>> answer() { return m_promise.get_future(); }

 protected:
  void on_resolve(Json value) override { m_promise.set_value({true, std::move(value)}); }
  void on_reject(std::string message) override { m_promise.set_value({false, Json(std::move(message))}); }

 private:
  std::promise<std::pair<bool, Json>> m_promise;
};

// Calls a command through the real table and dispatcher and waits for its answer.
std::pair<bool, Json> invoke(const char* command, const Json& payload) {
  auto responder = std::make_shared<CapturingResponder>();
  auto answer = responder->answer();
  fw::InvokeRequest request;
  request.command = command;
  request.payload = payload;
  request.responder = responder;
  fw::route_invoke(lib::invoke_handler, request);
  EXPECT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  return answer.get();
}

Json optimize_args(const fs::path& in, const fs::path& out, std::optional<std::string> job_id = std::nullopt) {
  Json args = {{"inputPath", in.string()}, {"outputPath", out.string()}, {"options", {{"mode", "ssim"}}}};
  if (job_id) args["jobId"] = *job_id;
  return args;
}

TEST(OptimizeCommand, AnswersTheResultRecord) {
  TempDir dir;
  write_file(dir / "in.jpg", encode(make_photo(320, 240, Scene::Detailed), 98));
  auto [ok, answer] = invoke("optimize_image", optimize_args(dir / "in.jpg", dir / "out.jpg"));
  ASSERT_TRUE(ok) << answer;
  std::vector<std::string> keys;
  for (const auto& [key, value] : answer.items()) keys.push_back(key);
  // Order counts too: the list is not alphabetical, so a Json type that sorted its keys would fail
  // here.
  EXPECT_EQ(keys, (std::vector<std::string>{"originalSize", "newSize", "qualityUsed", "ssim", "savedBytes", "savedPct",
                                            "skipped", "outputPath", "width", "height"}));
  EXPECT_EQ(answer["outputPath"], (dir / "out.jpg").string());
  EXPECT_EQ(answer["width"], 320);
  EXPECT_EQ(answer["newSize"], fs::file_size(dir / "out.jpg"));
}

TEST(CancelCommand, RefusesBlankIdsAndKeepsIdsExactly) {
  // The last id is a no-break space and an ideographic space, so blankness is not limited to
  // ASCII.
  for (const char* blank : {"", "   ", "\t\n", "\u00a0\u3000"}) {
    EXPECT_EQ(invoke("cancel_optimize", {{"jobId", blank}}), std::make_pair(false, Json("Identificador de otimização inválido.")))
        << blank;
  }
  TempDir dir;
  write_file(dir / "in.jpg", encode(make_photo(64, 48, Scene::Flat), 98));
  ASSERT_EQ(invoke("cancel_optimize", {{"jobId", " blank-led"}}), std::make_pair(true, Json(nullptr)));

  // Only the id with the same leading blank is cancelled, before anything is read.
  EXPECT_TRUE(invoke("optimize_image", optimize_args(dir / "in.jpg", dir / "a.jpg", "blank-led")).first);
  // missing.jpg does not exist, so getting the cancellation message instead of a read error shows
  // that the id is checked first.
  EXPECT_EQ(invoke("optimize_image", optimize_args(dir / "missing.jpg", dir / "b.jpg", " blank-led")),
            std::make_pair(false, Json("Otimização cancelada")));
  EXPECT_FALSE(fs::exists(dir / "b.jpg"));
  // The id left the set when its job ended: a new job under it runs.
  EXPECT_TRUE(invoke("optimize_image", optimize_args(dir / "in.jpg", dir / "c.jpg", " blank-led")).first);
}

TEST(CancelCommand, StopsARunningJobFromAnotherThread) {
  TempDir dir;
  write_file(dir / "in.jpg", encode(make_photo(800, 600, Scene::Detailed), 98));
  std::mutex mutex;
  std::condition_variable changed;
  bool encoding = false, cancelled = false;
  std::vector<int> encodes;
  OptimizeHooks hooks;
  // The job waits at its first encoding until the cancel has been answered, so the cancel lands
  // in the middle of the search whatever the speed of the machine.
  hooks.on_encode = [&](int q, Coding) {
    // A unique_lock, since wait() must release the mutex for the test thread to get in. Once
    // cancelled is true, later encodings would pass straight through and show up in encodes.
    std::unique_lock lock(mutex);
    encodes.push_back(q);
    encoding = true;
    changed.notify_all();
    changed.wait(lock, [&] { return cancelled; });
  };
  OptimizeJob job{(dir / "in.jpg").string(), (dir / "in.jpg").string(), OptimizeOptions{"ssim"}, "job-7"};
  // launch::async is required: a deferred call would start only at running.get(), and the wait
  // below would never end.
  auto running = std::async(std::launch::async, [&] { return optimize_file(job, hooks); });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return encoding; });
  }
  // EXPECT rather than ASSERT: returning here would leave the job waiting for cancelled, and the
  // destructor of running would block on it.
  EXPECT_EQ(invoke("cancel_optimize", {{"jobId", "job-7"}}), std::make_pair(true, Json(nullptr)));
  {
    std::lock_guard lock(mutex);
    cancelled = true;
  }
  changed.notify_all();
  auto result = running.get();
  // The job bypassed the command, so the test clears the id itself, ahead of the ASSERT that could
  // return early.
  forget_job("job-7");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "Otimização cancelada");
  EXPECT_EQ(encodes, std::vector<int>{92});
  EXPECT_EQ(dir.names(), std::vector<std::string>{"in.jpg"});
}

}  // namespace
}  // namespace vamoli::optimize
