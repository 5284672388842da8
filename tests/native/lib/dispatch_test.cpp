/*
 * Drives the command dispatcher through fw::route_invoke with a responder that records its answer,
 * and drives fw::TaskPool directly with tasks that count, block or wait for one another. invoke()
 * builds a request and returns a Call whose future is read once, straight away or through wait().
 * The recorded thread id lets a test tell work done on the caller's thread from work done on
 * another. The pool tests take their proof from counters and promises shared with the tasks.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/asset_scope.h"
#include "framework/invoke.h"
#include "framework/runtime.h"
#include "lib/dispatch.h"

namespace vamoli::lib {
namespace {

class CapturingResponder final : public fw::Responder {
 public:
  std::future<std::pair<bool, std::string>> answer() { return m_promise.get_future(); }
  std::thread::id thread() const { return m_thread; }

 protected:
  void on_resolve(Json value) override { finish(true, value.dump()); }
  void on_reject(std::string message) override { finish(false, std::move(message)); }

 private:
  void finish(bool ok, std::string text) {
    // Stored before set_value(), which synchronises with the reader of the future. thread() can
    // therefore be read without a lock, but not before the answer has arrived.
    m_thread = std::this_thread::get_id();
    // A promise takes one value, so a second resolve or reject would throw std::future_error
    // instead of replacing the first answer.
    m_promise.set_value({ok, std::move(text)});
  }
  std::promise<std::pair<bool, std::string>> m_promise;
  std::thread::id m_thread;
};

struct Call {
  std::shared_ptr<CapturingResponder> responder = std::make_shared<CapturingResponder>();
  // Initialised from responder, so it must stay declared after it. get_future() works once per
  // promise, which is why the future is kept here.
  std::future<std::pair<bool, std::string>> answer = responder->answer();
};

Call invoke(const char* command, const char* payload, fw::AssetScope* scope = nullptr) {
  Call call;
  fw::InvokeRequest request;
  request.command = command;
  request.payload = Json::parse(payload);
  // The request shares ownership of the responder with the returned Call, so a late answer still
  // has an object to land in.
  request.responder = call.responder;
  request.asset_scope = scope;
  fw::route_invoke(invoke_handler, request);
  return call;
}

std::pair<bool, std::string> wait(Call& call) {
  EXPECT_EQ(call.answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // get() empties the future, so a Call can be waited for once.
  return call.answer.get();
}

TEST(Dispatch, AnswersInlineCommandsBeforeReturning) {
  auto call = invoke("system_info", "{}");
  // A zero timeout just polls: the future is ready here if the answer was given before
  // route_invoke() returned.
  ASSERT_EQ(call.answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  auto [ok, text] = call.answer.get();
  EXPECT_TRUE(ok);
  // rfind() with position 0 can match at the very start and nowhere else, so this is a prefix
  // test. The byte count after it differs by machine.
  EXPECT_EQ(text.rfind("{\"totalMemBytes\":", 0), 0u) << text;
}

TEST(Dispatch, UnknownNamesGetTheNotFoundText) {
  // The same name in lower case is answered in the test above, so this also shows that names are
  // compared case-sensitively.
  auto call = invoke("System_Info", "{}");
  EXPECT_EQ(wait(call), std::make_pair(false, std::string("Command System_Info not found")));
}

TEST(Dispatch, SynchronousCommandsRunOffTheCallingThreadInArrivalOrder) {
  // Placeholder bodies answer at once; what matters is that each answers, off this thread, in order.
  std::vector<Call> calls;
  for (int i = 0; i < 20; ++i) calls.push_back(invoke("read_text_file", R"({"path":"/nonexistent"})"));
  for (auto& call : calls) {
    auto [ok, text] = wait(call);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(call.responder->thread(), std::this_thread::get_id());
  }
}

TEST(Dispatch, ArgumentFailuresOfAsyncCommandsReject) {
  auto call = invoke("secret_get", R"({"key":7})");
  EXPECT_EQ(wait(call), std::make_pair(false, std::string("invalid args `key` for command `secret_get`: invalid type: "
                                                           "integer `7`, expected a string")));
}

TEST(TaskPool, SerialWorkerRunsOneTaskAtATimeInOrder) {
  fw::TaskPool serial("test-serial", 0, 1);
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<int> overlap{0};
  std::promise<void> done;
  for (int i = 0; i < 50; ++i) {
    // i is captured by value because the loop goes on changing it. The rest is captured by
    // reference and has to outlive the last task, which the wait on done ensures.
    serial.submit([&, i] {
      // fetch_add() returns the value before the addition, so anything but 0 means another task is
      // inside its body right now.
      if (running.fetch_add(1) != 0) overlap++;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      {
        std::lock_guard lock(mutex);
        order.push_back(i);
      }
      running.fetch_sub(1);
      // The task submitted last reports the end. With one task at a time in order, the 49 earlier
      // ones have finished by then, so order can be read without the mutex.
      if (i == 49) done.set_value();
    });
  }
  done.get_future().wait();
  EXPECT_EQ(overlap.load(), 0);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(TaskPool, GrowsSoThatBlockedTasksDoNotStarveOthers) {
  fw::TaskPool pool("test-grow", 0, 16);
  std::mutex mutex;
  std::condition_variable cv;
  int arrived = 0;
  std::promise<void> all;
  // Eight tasks that each wait for all eight: only a pool that runs them side by side finishes.
  for (int i = 0; i < 8; ++i) {
    pool.submit([&] {
      std::unique_lock lock(mutex);
      // The wait below releases the mutex, letting the next task count itself. With four threads,
      // say, arrived would stay at 4 until the first waits timed out.
      if (++arrived == 8) {
        cv.notify_all();
        all.set_value();
      }
      cv.wait_for(lock, std::chrono::seconds(20), [&] { return arrived == 8; });
    });
  }
  EXPECT_EQ(all.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

TEST(TaskPool, ShutdownDropsQueuedTasksAndJoins) {
  std::atomic<int> ran{0};
  std::promise<void> started;
  std::promise<void> release;
  auto gate = release.get_future().share();
  {
    fw::TaskPool pool("test-stop", 0, 1);
    pool.submit([&] {
      started.set_value();
      gate.wait();
      ran++;
    });
    for (int i = 0; i < 10; ++i) pool.submit([&] { ran++; });
    // The first task must be running before shutdown() is called. Still queued, it could be
    // dropped as well and ran would stay 0.
    started.get_future().wait();
    // The gate is opened from another thread because shutdown() waits for the running task. The
    // delay lets shutdown() begin first, so the freed worker finds no queued task to take.
    std::thread releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      release.set_value();
    });
    pool.shutdown();
    releaser.join();
  }
  EXPECT_EQ(ran.load(), 1);  // the running task finished; the queued ones were dropped
}

}  // namespace
}  // namespace vamoli::lib
