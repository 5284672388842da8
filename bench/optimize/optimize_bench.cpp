// optimize-bench optimize INPUT OUTPUT   runs the optimiser's pipeline with the screen's default
//                                        profile and prints {"seconds","cpu","encodes","bytes","quality",
//                                        "ssim","skipped","width","height"} (cpu: the thread's user and
//                                        system time; encodes: the qualities encoded, in order)
// optimize-bench ssim SOURCE CANDIDATE   prints the optimiser's SSIM of any JPEG against its source
// optimize-bench steps INPUT QUALITY     CPU seconds of each step of the search on one photo (decoding
//                                        the source, its reference, each coding at QUALITY and the
//                                        SSIM of its candidate), and whether the Trellis coding decodes
//                                        to the Full one's pixels
//
// Used by bench/optimize/run.py, which compares the figures with other JPEG tools.
#include <sys/resource.h>

#include <algorithm>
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

double thread_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int run_optimize(const char* input, const char* output) {
  OptimizeJob job{input, output, OptimizeOptions{"ssim"}, std::nullopt};
  Json encodes = Json::array();
  OptimizeHooks hooks{[&](int quality, Coding coding) {
                        static const char* const kNames[] = {"quick", "trellis", "full"};
                        encodes.push_back(std::string(kNames[static_cast<int>(coding)]) + " " + std::to_string(quality));
                      },
                      {}};
  auto start = std::chrono::steady_clock::now();
  double cpu_start = thread_cpu_seconds();
  auto result = optimize_file(job, hooks);
  double cpu = thread_cpu_seconds() - cpu_start;
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!result) return fail(result.error().message);
  Json out = {{"seconds", elapsed.count()},
              {"cpu", cpu},
              {"encodes", encodes},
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

int run_steps(const char* input, int quality) {
  Bytes bytes = read_file(input);
  auto timed = [](auto&& step) {
    double start = thread_cpu_seconds();
    auto out = step();
    return std::make_pair(std::move(out), thread_cpu_seconds() - start);
  };
  auto [source, decode_s] = timed([&] { return decode_jpeg_rgb(bytes); });
  if (!source) return fail(source.error().message);
  auto [reference, reference_s] = timed([&] { return luma_downscale(*source); });
  Json out = {{"decode", decode_s}, {"reference", reference_s}};
  Bytes trellis, full;
  for (auto [name, coding] : {std::pair{"quick", Coding::Quick}, {"trellis", Coding::Trellis}, {"full", Coding::Full}}) {
    auto [encoded, encode_s] = timed([&] { return encode_jpeg(*source, quality, {}, std::nullopt, coding); });
    if (!encoded) return fail(encoded.error().message);
    auto [ssim, ssim_s] = timed([&] { return candidate_ssim(reference, *encoded); });
    out[name] = {{"encode", encode_s}, {"ssim_cpu", ssim_s}, {"ssim", *ssim}, {"bytes", encoded->size()}};
    if (coding == Coding::Trellis) trellis = *encoded;
    if (coding == Coding::Full) full = *encoded;
  }
  auto a = decode_jpeg_rgb(trellis), b = decode_jpeg_rgb(full);
  out["trellis_pixels_equal_full"] =
      a && b && std::equal(a->pixels.get(), a->pixels.get() + std::size_t{a->height} * a->row_bytes(), b->pixels.get());
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "optimize") return run_optimize(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "ssim") return run_ssim(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "steps") return run_steps(argv[2], std::stoi(argv[3]));
  return fail("usage: optimize-bench optimize INPUT OUTPUT | ssim SOURCE CANDIDATE | steps INPUT QUALITY");
}
