// optimize-bench optimize INPUT OUTPUT   runs the optimiser's pipeline with the screen's default
//                                        profile and prints {"seconds","bytes","quality","ssim","skipped"}
// optimize-bench ssim SOURCE CANDIDATE   prints the optimiser's SSIM of any JPEG against its source
//
// Used by bench/optimize/run.py, which compares the figures with other JPEG tools.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/json.h"
#include "optimize/jpeg_codec.h"
#include "optimize/optimizer.h"
#include "optimize/ssim.h"

namespace {

using namespace vamoli;
using namespace vamoli::optimize;

Bytes read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

int fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

int run_optimize(const char* input, const char* output) {
  OptimizeJob job{input, output, OptimizeOptions{"ssim"}, std::nullopt};
  auto start = std::chrono::steady_clock::now();
  auto result = optimize_file(job);
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!result) return fail(result.error().message);
  Json out = {{"seconds", elapsed.count()},
              {"bytes", result->new_size},
              {"quality", result->quality_used},
              {"ssim", result->ssim},
              {"skipped", result->skipped},
              {"width", result->width},
              {"height", result->height}};
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

int run_ssim(const char* source, const char* candidate) {
  auto decoded = decode_jpeg_rgb(read_file(source));
  if (!decoded) return fail(decoded.error().message);
  auto ssim = candidate_ssim(luma_downscale(*decoded), read_file(candidate));
  if (!ssim) return fail(ssim.error().message);
  std::printf("%.6f\n", *ssim);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "optimize") return run_optimize(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "ssim") return run_ssim(argv[2], argv[3]);
  return fail("usage: optimize-bench optimize INPUT OUTPUT | ssim SOURCE CANDIDATE");
}
