// The paths of a drag of N files (default 10000) read by collect_paths, traces included (written
// to /dev/null, as they would be to standard error), beside the bare GLib work it cannot avoid: splitting the URI list and decoding each
// file URL. Prints the median of R runs (default 9) of each and their ratio.
//   bench_dragdrop [--files N] [--runs R]

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "webview-host/drag_drop.h"

namespace {

template <class F>
double median_ms(int runs, F work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int files = 10000, runs = 9;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--files") == 0) files = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
  }
  std::string list;
  for (int i = 0; i < files; ++i) list += "file:///home/fotografo/formatura%202024/turma%20A/IMG_" + std::to_string(i) + ".jpg\r\n";

  using namespace vamoli::webview;
  std::size_t found = 0;
  std::ofstream trace("/dev/null");
  double ours = median_ms(runs, [&] {
    DragOffer offer{{"text/uri-list"}, [&](DragForm form) -> std::optional<std::string> {
                      return form == DragForm::FileList ? std::optional(list) : std::nullopt;
                    }};
    found = collect_paths(offer, trace).size();
  });
  std::size_t bare_found = 0;
  double bare = median_ms(runs, [&] {
    gchar** uris = g_uri_list_extract_uris(list.c_str());
    bare_found = 0;
    for (gchar** u = uris; *u != nullptr; ++u) {
      gchar* name = g_filename_from_uri(*u, nullptr, nullptr);
      bare_found += name != nullptr;
      g_free(name);
    }
    g_strfreev(uris);
  });
  std::printf("collect_paths, %zu paths: %.2f ms (median of %d)\n", found, ours, runs);
  std::printf("bare GLib decoding, %zu paths: %.2f ms\n", bare_found, bare);
  std::printf("ratio: %.2f\n", ours / bare);
}
