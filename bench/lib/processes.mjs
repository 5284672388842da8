// The application's processes for one user of a benchmark run, and their resident memory, read from
// /proc: the program itself and WebKit's web process.

import fs from "node:fs";

/** {app, web}: the pids whose environment has HOME=home (the program is VAMOLI_BINARY). */
export function processes(home) {
  const found = {};
  for (const pid of fs.readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${home}`)) continue;
      const cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8");
      if (/WebKitWebProcess/.test(cmdline)) found.web = pid;
      else if (cmdline.startsWith(process.env.VAMOLI_BINARY)) found.app = pid;
    } catch {
      // Gone while we looked.
    }
  }
  return found;
}

export const statusMb = (pid, field) =>
  Number(new RegExp(`${field}:\\s+(\\d+)`).exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;
export const peakMb = (pid) => statusMb(pid, "VmHWM");
// Writing 5 to clear_refs resets the peak resident size (VmHWM) to the current one.
export const resetPeak = (pid) => fs.writeFileSync(`/proc/${pid}/clear_refs`, "5");
