#include "optimize/commands.h"

#include <cstdint>
#include <string_view>

#include "optimize/cancellation.h"
#include "optimize/optimizer.h"

namespace vamoli::optimize {

namespace {

bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Empty or made only of Unicode white space. The id arrived as JSON text, so it is UTF-8.
bool is_blank(std::string_view id) {
  for (std::size_t i = 0; i < id.size();) {
    auto lead = static_cast<unsigned char>(id[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + length > id.size()) return false;
    std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) c = c << 6 | (static_cast<unsigned char>(id[i + k]) & 0x3F);
    if (!is_white_space(c)) return false;
    i += length;
  }
  return true;
}

}  // namespace

Result<std::any> parse_optimize_options(const Json& value) {
  auto options = read_options(value);
  if (!options) return Error{options.error().message};
  return std::any(std::move(*options));
}

lib::Answer optimize_image(lib::CommandCall& call) {
  OptimizeJob job{call.args.str("inputPath"), call.args.str("outputPath"),
                  call.args.record<OptimizeOptions>("options"), call.args.opt_str("jobId")};
  auto result = optimize_file(job);
  // The id leaves the set once its job has answered; a later job may reuse it.
  if (job.job_id) forget_job(*job.job_id);
  if (!result) return Error{result.error().message};
  return result->to_json();
}

lib::Answer cancel_optimize(lib::CommandCall& call) {
  const std::string& id = call.args.str("jobId");
  if (is_blank(id)) return Error{"Identificador de otimização inválido."};
  if (auto r = cancel_job(id); !r) return Error{r.error().message};
  return Json(nullptr);
}

}  // namespace vamoli::optimize
