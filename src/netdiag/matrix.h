#pragma once
// The connection matrix: one URL under four client configurations, several probes each.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/json.h"
#include "framework/result.h"
#include "netdiag/diagnosis.h"

namespace vamoli::netdiag {

struct MatrixRow {
  std::string rotulo;
  bool http1_only = false;
  bool sem_proxy = false;
  std::uint32_t tentativas = 0;
  std::uint32_t falhas = 0;
  std::uint64_t media_ms = 0;
  std::optional<std::string> primeiro_erro;
};

Json to_json(const MatrixRow& row);

// absent → 6, 0 → 1, above 20 → 20.
std::uint32_t effective_repetitions(std::optional<std::uint64_t> repeticoes);

// One probe as the matrix runs it: the URL, 10 s, and the row's two flags.
using Prober = std::function<Result<ProbeResult>(const std::string& url, bool http1_only, bool sem_proxy)>;

// The four rows in order; each row's probes run at once, and rows never overlap.
Result<std::vector<MatrixRow>> run_matrix(const std::string& url, std::optional<std::uint64_t> repeticoes,
                                          const Prober& probe);

}  // namespace vamoli::netdiag
