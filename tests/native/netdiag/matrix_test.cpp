/*
 * Runs the same probe several times under four configurations, HTTP/2 or HTTP/1.1 each with and
 * without the system's proxy, and checks the row of totals made for each. run_matrix takes the
 * probe as a callable, so two tests pass in scripted ones to control results and timing, and the
 * last sends real requests to a loopback server. The scripted probes are called from several
 * threads at once, so their counters are guarded by mutexes.
 */
#include "netdiag/matrix.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "loopback.h"

namespace vamoli::netdiag {
namespace {

ProbeResult success(std::uint64_t ms) { return ProbeResult{"u", true, 200, ms, {}, "ok"}; }

TEST(Matrix, BoundsTheRepetitions) {
  struct Case {
    std::optional<std::uint64_t> given;
    std::uint32_t want;
  };
  // A missing count means 6, and a given one is brought into the range 1 to 20: 0 becomes 1 and 21
  // becomes 20.
  for (auto [given, want] : std::initializer_list<Case>{{std::nullopt, 6}, {0, 1}, {1, 1}, {20, 20}, {21, 20}, {50, 20}}) {
    EXPECT_EQ(effective_repetitions(given), want);
  }
}

TEST(Matrix, SumsEachRowOverItsProbesInLaunchOrder) {
  // Row 1: successes of 100 and 151 ms among four failures of every sort.
  std::mutex mutex;
  int started = 0;
  // Only the first row has both flags false, and it finishes before the next one starts, so its
  // six probes draw the numbers 0 to 5 and meet each case of the switch once. Later rows also
  // raise the counter but return before it is used.
  auto probe = [&](const std::string&, bool http1, bool sem_proxy) -> Result<ProbeResult> {
    int n;
    {
      std::lock_guard lock(mutex);
      n = started++;
    }
    if (http1 || sem_proxy) return success(10);
    switch (n) {
      case 0: return ProbeResult{"u", false, 503, 5, {}, "http"};
      case 1: return success(100);
      case 2: return ProbeResult{"u", false, std::nullopt, 9, {"error sending request", "operation timed out"}, "timeout"};
      case 3: return Error{"URL inválida para sondagem"};
      // An exception from a probe must end as one failed attempt of its row and not escape from
      // run_matrix.
      case 4: throw std::runtime_error("probe task failed");
      default: return success(151);
    }
  };
  auto rows = run_matrix("http://127.0.0.1:1/", 6, probe);
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 4u);
  const auto& first = (*rows)[0];
  EXPECT_EQ(first.tentativas, 6u);
  EXPECT_EQ(first.falhas, 4u);
  // (100 + 151) / 2 is 125.5, cut to 125. The 5 and 9 ms of the failed probes stay out of the
  // mean.
  EXPECT_EQ(first.media_ms, 125u);
  // Which launched probe draws which number is up to the scheduler, so only the presence of a
  // first error can be checked here.
  ASSERT_TRUE(first.primeiro_erro);
  EXPECT_EQ(to_json((*rows)[1]).dump(),
            R"({"rotulo":"HTTP/2, sem proxy","http1Only":false,"semProxy":true,"tentativas":6,"falhas":0,"mediaMs":10,"primeiroErro":null})");
  EXPECT_EQ((*rows)[0].rotulo, "HTTP/2, com proxy do sistema (igual ao app)");
  EXPECT_EQ((*rows)[2].rotulo, "HTTP/1.1, com proxy do sistema");
  EXPECT_EQ((*rows)[3].rotulo, "HTTP/1.1, sem proxy (igual à sondagem)");
  EXPECT_TRUE((*rows)[2].http1_only && !(*rows)[2].sem_proxy);
}

TEST(Matrix, RunsARowsProbesAtOnceAndRowsOneAfterAnother) {
  // Each probe of a row waits until every probe of that row has started, which only ends when
  // they run at once; the first to start finishes last.
  struct Row {
    std::mutex mutex;
    std::condition_variable cv;
    int started = 0;
    int finished = 0;
  };
  // One state per configuration, so that the probes of a row wait only for one another.
  Row rows[4];
  std::mutex order_mutex;
  std::vector<int> row_of_start;
  auto probe = [&](const std::string&, bool http1, bool sem_proxy) -> Result<ProbeResult> {
    // Gives the row's place in the result: HTTP/1.1 without proxy is 2 + 1 = 3, the last one.
    const int index = (http1 ? 2 : 0) + (sem_proxy ? 1 : 0);
    auto& row = rows[index];
    int n;
    {
      std::lock_guard lock(order_mutex);
      row_of_start.push_back(index);
    }
    std::unique_lock lock(row.mutex);
    n = row.started++;
    row.cv.notify_all();
    // Waiting releases the row's mutex, which lets the other probes start. The time limit turns a
    // sequential run into an error instead of a hang.
    if (!row.cv.wait_for(lock, std::chrono::seconds(30), [&] { return row.started == 3; }))
      return Error{"probes of a row did not run at once"};
    // The first probe to start holds back until the other two are done, so results arrive in a
    // different order from the starts.
    if (n == 0) row.cv.wait_for(lock, std::chrono::seconds(30), [&] { return row.finished == 2; });
    ++row.finished;
    row.cv.notify_all();
    return ProbeResult{"u", false, std::nullopt, 1, {"e" + std::to_string(n)}, "outro"};
  };
  auto result = run_matrix("https://127.0.0.1:1/", 3, probe);
  ASSERT_TRUE(result.ok());
  for (const auto& row : *result) {
    EXPECT_EQ(row.falhas, 3u);
    ASSERT_TRUE(row.primeiro_erro);
    EXPECT_TRUE(row.primeiro_erro->starts_with("[outro] e")) << *row.primeiro_erro;
  }
  // Rows never overlap: every start of row k comes before any start of row k + 1.
  EXPECT_TRUE(std::is_sorted(row_of_start.begin(), row_of_start.end()));
}

TEST(Matrix, ProbesARealServerUnderEveryConfiguration) {
  testing::LoopbackServer server([](const testing::SeenRequest&) { return testing::Action{testing::Action::Respond, 200}; });
  auto rows = run_matrix(server.url("/api/health"), 2, [](const std::string& url, bool h, bool s) {
    return probe_once(url, 10'000, h, s);
  });
  ASSERT_TRUE(rows.ok());
  for (const auto& row : *rows) {
    EXPECT_EQ(row.tentativas, 2u);
    EXPECT_EQ(row.falhas, 0u) << row.primeiro_erro.value_or("");
  }
  // Four rows of two probes make eight connections; reusing a client between probes would lower
  // the number.
  EXPECT_EQ(server.accepted(), 8);  // a client, and so a connection, per probe
  // The probe passed here is empty, so the URL has to be refused before one is called.
  EXPECT_EQ(run_matrix("ws://127.0.0.1/", 1, {}).error().message, "URL inválida para o teste");
}

}  // namespace
}  // namespace vamoli::netdiag
