#!/usr/bin/env node
// The page's HTTP road beside curl, against one loopback server: the e2e build of the application
// under Xvfb, driven through WebDriver, runs the page's own httpFetch (bundled from web/src) in its
// window, so every request crosses the whole road the web UI uses (bridge, plugin, libcurl).
//
//   node bench/http_plugin/run.mjs [--requests N] [--mb M] [--runs R]
//
// Figures: small JSON GETs per second (one at a time, and eight in flight; keep-alive on both
// sides) and one POST body of M MB in MB/s with the peak resident memory of the processes that
// did the work. Medians of R runs, and the ratio to curl. Prints; never fails on a figure.
// Needs VAMOLI_BINARY (default build/e2e/vamoli-uploader) and the speed test's address of the e2e
// profile (127.0.0.19:18080) free.

import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { peakMb, processes, resetPeak, statusMb } from "../lib/processes.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
process.env.VAMOLI_BINARY ??= path.join(root, "build/e2e/vamoli-uploader");
const { freshHome, pageRendered, startApp, startDisplay } = await import("../../tests/e2e/lib/harness.mjs");
const { bundlePageModule } = await import("../../tests/e2e/lib/page-modules.mjs");

const option = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const REQUESTS = option("requests", 1000);
const MB = option("mb", 200);
const RUNS = option("runs", 5);
const BASE = "http://127.0.0.19:18080";

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fmt = (n, digits = 0) => n.toLocaleString("en-US", { maximumFractionDigits: digits, minimumFractionDigits: digits });

// The server: a small JSON answer to any GET; a POST body counted and dropped as it streams.
const answer = JSON.stringify({ data: { id: 1, nome: "Formatura 2026", fotos: 120, status: "publicada" } });
const server = http.createServer((req, res) => {
  if (req.method === "GET") {
    res.writeHead(200, { "content-type": "application/json", "content-length": Buffer.byteLength(answer) });
    return res.end(answer);
  }
  let bytes = 0;
  req.on("data", (chunk) => (bytes += chunk.length));
  req.on("end", () => {
    const text = JSON.stringify({ bytes });
    res.writeHead(200, { "content-type": "application/json", "content-length": text.length });
    res.end(text);
  });
});
server.keepAliveTimeout = 60_000;
await new Promise((resolve, reject) => server.once("error", reject).listen(18080, "127.0.0.19", resolve));

// Runs a command; resolves with its wall time and the peak resident memory of it (python3 reads
// the children's rusage once it has ended).
function timed(command, args) {
  const script = "import resource,subprocess,sys,time\nt=time.monotonic()\nr=subprocess.run(sys.argv[1:],stdout=subprocess.DEVNULL)\n" +
    "print(r.returncode, time.monotonic()-t, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)";
  return new Promise((resolve, reject) => {
    const child = spawn("python3", ["-c", script, command, ...args], { stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    child.stdout.on("data", (d) => (out += d));
    child.on("exit", () => {
      const [code, seconds, kb] = out.trim().split(" ").map(Number);
      if (code !== 0) reject(new Error(`${command} ended with ${code}`));
      else resolve({ seconds, peakMb: kb / 1024 });
    });
  });
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-http-bench-"));
const urlList = path.join(work, "urls.txt");
fs.writeFileSync(urlList, Array.from({ length: REQUESTS }, (_, i) => `url = "${BASE}/api/galerias/${i}"\noutput = /dev/null\n`).join(""));
const bodyFile = path.join(work, "body.bin");
{
  const fd = fs.openSync(bodyFile, "w");
  const block = Buffer.alloc(1 << 20, 0x5a);
  for (let i = 0; i < MB; i++) fs.writeSync(fd, block);
  fs.closeSync(fd);
}

const curlGets = async (parallel) =>
  REQUESTS / (await timed("curl", ["-s", "--no-progress-meter", "--fail", ...(parallel ? ["--parallel", "--parallel-max", "8"] : []), "--config", urlList])).seconds;
const curlPost = () => timed("curl", ["-s", "--fail", "-o", "/dev/null", "-X", "POST", "-T", bodyFile, `${BASE}/upload`]);


const display = await startDisplay();
const home = freshHome();
const app = await startApp({ display: display.display, home });
try {
  const session = app.session;
  await pageRendered(session);
  await session.execute(await bundlePageModule("page-http-entry.ts", "__http"));
  const inPage = (body, ...args) => session.executeAsync(`
    const done = arguments[arguments.length - 1];
    (${body})(window.__http, ...Array.from(arguments).slice(0, -1)).then(done, (e) => done({ error: String(e) }));`, ...args);
  const pageGets = (inFlight) => inPage(`async (m, base, n, inFlight) => {
    let next = 0;
    const one = async () => {
      for (let i; (i = next++) < n;) {
        const r = await m.httpFetch(base + "/api/galerias/" + i);
        if (!r.ok) throw new Error("status " + r.status);
        await r.json();
      }
    };
    const t = performance.now();
    await Promise.all(Array.from({ length: inFlight }, one));
    return n / ((performance.now() - t) / 1000);
  }`, BASE, REQUESTS, inFlight);
  const pagePost = () => inPage(`async (m, base, mb) => {
    const block = new Uint8Array(1 << 20).fill(0x5a);
    const body = new Blob(Array.from({ length: mb }, () => block));
    const t = performance.now();
    const r = await m.httpFetch(base + "/upload", { method: "POST", body });
    const got = await r.json();
    if (got.bytes !== mb << 20) throw new Error("the server got " + got.bytes + " bytes");
    return (performance.now() - t) / 1000;
  }`, BASE, MB);

  // One warm-up of each, so connections and code paths are in place.
  await pageGets(1);
  await curlGets(false);

  const rows = [];
  for (const [name, inFlight] of [["one at a time", 1], ["8 in flight", 8]]) {
    const plugin = [], curl = [];
    for (let run = 0; run < RUNS; run++) {
      plugin.push(await pageGets(inFlight));
      curl.push(await curlGets(inFlight > 1));
    }
    rows.push([`${REQUESTS} GETs, ${name}`, median(plugin), median(curl), "req/s"]);
  }

  const { app: appPid, web: webPid } = processes(home);
  const pluginMbs = [], curlMbs = [], appPeaks = [], appBefore = [], webPeaks = [], curlPeaks = [];
  for (let run = 0; run < RUNS; run++) {
    appBefore.push(statusMb(appPid, "VmRSS"));
    resetPeak(appPid);
    resetPeak(webPid);
    const seconds = await pagePost();
    if (typeof seconds !== "number") throw new Error(seconds.error);
    pluginMbs.push(MB / seconds);
    appPeaks.push(peakMb(appPid));
    webPeaks.push(peakMb(webPid));
    const c = await curlPost();
    curlMbs.push(MB / c.seconds);
    curlPeaks.push(c.peakMb);
  }
  rows.push([`one ${MB} MB POST body`, median(pluginMbs), median(curlMbs), "MB/s"]);

  console.log(`HTTP plugin (the page's httpFetch) beside curl, loopback, median of ${RUNS} runs`);
  for (const [name, plugin, curl, unit] of rows)
    console.log(`  ${name.padEnd(28)} plugin ${fmt(plugin).padStart(7)} ${unit}   curl ${fmt(curl).padStart(7)} ${unit}   ratio ${fmt(plugin / curl, 2)}`);
  console.log(`  peak memory during the POST: application ${fmt(median(appPeaks))} MB (${fmt(median(appBefore))} MB before it),` +
    ` its web process ${fmt(median(webPeaks))} MB (holding the ${MB} MB body the page built), curl ${fmt(median(curlPeaks))} MB`);
} finally {
  await app.stop();
  await display.stop();
  server.close();
  server.closeAllConnections();
  fs.rmSync(work, { recursive: true, force: true });
}
