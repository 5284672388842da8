/*
 * Probes one URL under each configuration in turn and condenses the outcomes into a row with a
 * failure count, a mean time and the first error. The URL and the repetition count are settled
 * before any probe starts. Within a row every probe has its own thread and hands back its outcome
 * through a future. Those threads call the same prober object at once, so it must tolerate
 * concurrent calls.
 */
#include "netdiag/matrix.h"

#include <exception>
#include <future>
#include <thread>

namespace vamoli::netdiag {

namespace {

struct RowSpec {
  const char* rotulo;
  bool http1_only;
  bool sem_proxy;
};

constexpr RowSpec kRows[] = {
    {"HTTP/2, com proxy do sistema (igual ao app)", false, false},
    {"HTTP/2, sem proxy", false, true},
    {"HTTP/1.1, com proxy do sistema", true, false},
    {"HTTP/1.1, sem proxy (igual à sondagem)", true, true},
};

// What one probe of a row gave: its result, its message, or the text of a task that broke.
struct Outcome {
  // Empty only when the probe threw, in which case broken holds the text.
  std::optional<Result<ProbeResult>> result;
  std::string broken;
};

MatrixRow run_row(const RowSpec& spec, const std::string& url, std::uint32_t repetitions, const Prober& probe) {
  // Each probe on a thread of its own: they spend their time waiting on the network, and a
  // pool shared with other commands could leave them queued behind this very wait.
  std::vector<std::future<Outcome>> running;
  // A jthread joins when destroyed, so the references to spec, url and probe captured below
  // outlive the threads, even if launching a later one throws.
  std::vector<std::jthread> threads;
  for (std::uint32_t i = 0; i < repetitions; ++i) {
    std::promise<Outcome> promise;
    running.push_back(promise.get_future());
    threads.emplace_back([&spec, &url, &probe, promise = std::move(promise)]() mutable {
      Outcome outcome;
      // An exception leaving the thread's function would end the process, so each one is turned
      // into text and counted as a failure.
      try {
        outcome.result.emplace(probe(url, spec.http1_only, spec.sem_proxy));
      } catch (const std::exception& e) {
        outcome.broken = e.what();
      } catch (...) {
        outcome.broken = "a tarefa de sondagem falhou";
      }
      promise.set_value(std::move(outcome));
    });
  }

  MatrixRow row{spec.rotulo, spec.http1_only, spec.sem_proxy, repetitions};
  std::uint64_t sum = 0;
  std::uint64_t successes = 0;
  auto fail = [&row](std::string text) {
    ++row.falhas;
    // Later failures only raise the count. As futures are read in launch order, the text kept is
    // that of the earliest launched failure, not the first to finish.
    if (!row.primeiro_erro) row.primeiro_erro = std::move(text);
  };
  for (auto& future : running) {  // in launch order
    Outcome outcome = future.get();
    if (!outcome.result) {
      fail(outcome.broken);
    } else if (!*outcome.result) {
      fail(outcome.result->error().message);
    } else if (const auto& probe_result = **outcome.result; probe_result.ok) {
      sum += probe_result.elapsed_ms;
      ++successes;
    } else {
      fail("[" + probe_result.kind + "] " + join(probe_result.error_chain, " \u21B3 "));
    }
  }
  // The mean covers successes only, in whole milliseconds: 100 and 101 with a third probe failed
  // give 201 / 2 = 100. The test avoids dividing by zero when none succeeded.
  row.media_ms = successes == 0 ? 0 : sum / successes;
  return row;
}

}  // namespace

Json to_json(const MatrixRow& row) {
  Json out = Json::object();
  out["rotulo"] = row.rotulo;
  out["http1Only"] = row.http1_only;
  out["semProxy"] = row.sem_proxy;
  out["tentativas"] = row.tentativas;
  out["falhas"] = row.falhas;
  out["mediaMs"] = row.media_ms;
  out["primeiroErro"] = row.primeiro_erro ? Json(*row.primeiro_erro) : Json(nullptr);
  return out;
}

std::uint32_t effective_repetitions(std::optional<std::uint64_t> repeticoes) {
  if (!repeticoes) return 6;
  if (*repeticoes == 0) return 1;
  // The limit is applied before narrowing to 32 bits; otherwise 2^32 would turn into 0
  // repetitions.
  if (*repeticoes > 20) return 20;
  return static_cast<std::uint32_t>(*repeticoes);
}

Result<std::vector<MatrixRow>> run_matrix(const std::string& url, std::optional<std::uint64_t> repeticoes,
                                          const Prober& probe) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) return Error{"URL inválida para o teste"};
  const auto repetitions = effective_repetitions(repeticoes);
  std::vector<MatrixRow> rows;
  // With the default of 6 repetitions this makes 24 probes, at most 6 at a time.
  for (const auto& spec : kRows) rows.push_back(run_row(spec, url, repetitions, probe));
  return rows;
}

}  // namespace vamoli::netdiag
