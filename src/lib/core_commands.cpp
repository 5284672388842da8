#include "lib/core_commands.h"

#include <sched.h>
#include <sys/sysinfo.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace vamoli::lib {

Answer log_line(CommandCall& call) {
  std::string line = "[" + call.args.str("escopo") + "] " + call.args.str("mensagem") + "\n";
  // One write under stdio's own lock, so concurrent lines never interleave within a line.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  return Json(nullptr);
}

namespace {

std::uint64_t total_memory() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return 0;
  return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

// cgroup v2 "cpu.max" of this process's group: "max 100000" or "quota period".
std::uint64_t cgroup_cpu_limit() {
  std::ifstream self("/proc/self/cgroup");
  std::string line, group;
  while (std::getline(self, line))
    if (line.rfind("0::", 0) == 0) group = line.substr(3);
  if (group.empty()) return 0;
  std::ifstream max("/sys/fs/cgroup" + group + "/cpu.max");
  std::string quota;
  double period = 0;
  if (!(max >> quota >> period) || quota == "max" || period <= 0) return 0;
  double q = std::stod(quota);
  if (q <= 0) return 0;
  return static_cast<std::uint64_t>(std::max(1.0, std::floor(q / period)));
}

}  // namespace

std::uint64_t available_parallelism() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::uint64_t n = 0;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<std::uint64_t>(CPU_COUNT(&set));
  if (n == 0) {
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    n = online > 0 ? static_cast<std::uint64_t>(online) : 0;
  }
  try {
    if (auto limit = cgroup_cpu_limit(); limit > 0 && limit < n) n = limit;
  } catch (...) {
    // An unreadable quota leaves the affinity count.
  }
  return n;
}

Answer system_info(CommandCall&) {
  Json info;
  info["totalMemBytes"] = total_memory();
  info["cpuCount"] = available_parallelism();
  return info;
}

Answer install_window_fixes(CommandCall& call) {
  if (!call.window_label) return Error{"current webview is not a WebviewWindow"};
  // Nothing needs fixing in a GTK window.
  return Json(nullptr);
}

}  // namespace vamoli::lib
