#!/usr/bin/env node
// The page's HTTP road beside curl, against one loopback server: the e2e build of the application
// under Xvfb, driven through WebDriver, runs the page's own httpFetch (bundled from web/src) in its
// window, so every request crosses the whole road the web UI uses (bridge, plugin, libcurl).
//
//   node bench/http_plugin/run.mjs [--requests N] [--mb M] [--runs R] [--blob]
//
// Figures: small JSON GETs per second (one at a time, and eight in flight; keep-alive on both
// sides), where the time of one GET goes (the hops, stamped by the page and by the native half),
// and one POST body of M MB in MB/s with the peak resident memory of the processes that did the
// work: a file the page names (LocalFile, read from disk by the native side: the road of large
// bodies) and bytes the page built (an ArrayBuffer; with --blob also a Blob). Each figure is the
// median of R runs taken in turn with curl's (ours, curl, ours, curl...), and the ratio to curl;
// the load average is printed beside them. Prints; never fails on a figure.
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
const { freshHome, pageRendered, startApp, startDisplay, userDirs } = await import("../../tests/e2e/lib/harness.mjs");
const { bundlePageModule } = await import("../../tests/e2e/lib/page-modules.mjs");

const option = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const REQUESTS = option("requests", 1000);
const MB = option("mb", 200);
const RUNS = option("runs", 5);
const BLOB = process.argv.includes("--blob");
const BASE = "http://127.0.0.19:18080";

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const load = () => os.loadavg().map((n) => n.toFixed(1)).join(" ");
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

const curlGets = async (parallel) =>
  REQUESTS / (await timed("curl", ["-s", "--no-progress-meter", "--fail", ...(parallel ? ["--parallel", "--parallel-max", "8"] : []), "--config", urlList])).seconds;
const curlPost = () => timed("curl", ["-s", "--fail", "-o", "/dev/null", "-X", "POST", "-T", bodyFile, `${BASE}/upload`]);


const display = await startDisplay();
const home = freshHome();
// The body the page names as a local file: in the preview folder, on the asset scope from the start.
const bodyFile = path.join(userDirs(home).cache, "preview", "body.bin");
fs.mkdirSync(path.dirname(bodyFile), { recursive: true });
{
  const fd = fs.openSync(bodyFile, "w");
  const block = Buffer.alloc(1 << 20, 0x5a);
  for (let i = 0; i < MB; i++) fs.writeSync(fd, block);
  fs.closeSync(fd);
}
console.log(`load average at the start: ${load()} (${os.cpus().length} cores)`);
const app = await startApp({ display: display.display, home, env: { VAMOLI_TRACE_HOPS: "1" } });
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
  // One POST of the body: "file" names the file on disk, "bytes" builds it in an ArrayBuffer,
  // "blob" in a Blob.
  const pagePost = (form) => inPage(`async (m, base, mb, form, file) => {
    let body;
    if (form === "file") body = new m.LocalFile(file, "body.bin", mb << 20, "application/octet-stream", new Blob([]));
    else {
      const bytes = new Uint8Array(mb << 20).fill(0x5a);
      body = form === "blob" ? new Blob([bytes]) : bytes;
    }
    const t = performance.now();
    const r = await m.httpFetch(base + "/upload", { method: "POST", body });
    const got = await r.json();
    if (got.bytes !== mb << 20) throw new Error("the server got " + got.bytes + " bytes");
    return (performance.now() - t) / 1000;
  }`, BASE, MB, form, bodyFile);
  // Where the time of one GET goes: the page's clock (send, receipt) and the native half's marks
  // (main loop, worker, transfer done, answer posted, delivered to the page), on the wall clock.
  const hopGets = (n) => inPage(`async (m, base, n) => {
    const now = () => performance.timeOrigin + performance.now();
    const out = [];
    for (let i = 0; i < n; i++) {
      const sent = now();
      const r = await m.httpFetch(base + "/api/galerias/hop" + i);
      const received = now();
      await r.json();
      out.push([sent, received]);
    }
    return out;
  }`, BASE, n);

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
  const memory = [];
  for (const form of ["file", "bytes", ...(BLOB ? ["blob"] : [])]) {
    const pluginMbs = [], curlMbs = [], appPeaks = [], appBefore = [], webPeaks = [], curlPeaks = [];
    for (let run = 0; run < RUNS; run++) {
      appBefore.push(statusMb(appPid, "VmRSS"));
      resetPeak(appPid);
      resetPeak(webPid);
      const seconds = await pagePost(form);
      if (typeof seconds !== "number") throw new Error(seconds.error);
      pluginMbs.push(MB / seconds);
      appPeaks.push(peakMb(appPid));
      webPeaks.push(peakMb(webPid));
      const c = await curlPost();
      curlMbs.push(MB / c.seconds);
      curlPeaks.push(c.peakMb);
    }
    rows.push([`${MB} MB POST, ${form === "file" ? "a local file" : form === "bytes" ? "an ArrayBuffer" : "a Blob"}`, median(pluginMbs), median(curlMbs), "MB/s"]);
    memory.push([form, median(appPeaks), median(appBefore), median(webPeaks), median(curlPeaks)]);
  }

  // The hops of 200 GETs one at a time, lined up by request id.
  const marks = new Map();
  const delivered = [];
  const traceStart = app.errors().length;
  const pageTimes = await hopGets(200);
  await new Promise((r) => setTimeout(r, 200));
  for (const line of app.errors().slice(traceStart).split("\n")) {
    const m = /^\[hop\] (\w+) (\d+) (\d+)$/.exec(line.trim());
    if (!m) continue;
    const ms = Number(m[3]) / 1000;
    if (m[1] === "deliver") delivered.push(ms);
    else {
      if (!marks.has(m[2])) marks.set(m[2], {});
      marks.get(m[2])[m[1]] = ms;
    }
  }
  const requests = [...marks.values()].filter((r) => r.main && r.posted).sort((a, b) => a.main - b.main);
  // The page's clock and the native half's differ by an offset, which cancels in the sum of the two
  // crossings of the bridge.
  const hops = { "the bridge, both ways": [], "main loop -> worker": [], "worker -> transfer done": [],
    "transfer done -> answer posted": [], "answer posted -> delivered": [], "whole GET (page)": [] };
  requests.slice(0, pageTimes.length).forEach((r, i) => {
    const [sent, received] = pageTimes[i];
    const deliver = delivered.find((t) => t >= r.posted);
    hops["main loop -> worker"].push(r.worker - r.main);
    hops["worker -> transfer done"].push(r.done - r.worker);
    hops["transfer done -> answer posted"].push(r.posted - r.done);
    if (deliver !== undefined) {
      hops["answer posted -> delivered"].push(deliver - r.posted);
      hops["the bridge, both ways"].push(r.main - sent + (received - deliver));
    }
    hops["whole GET (page)"].push(received - sent);
  });
  const mean = (values) => values.reduce((a, b) => a + b, 0) / Math.max(1, values.length);

  console.log(`HTTP plugin (the page's httpFetch) beside curl, loopback, median of ${RUNS} runs taken in turn`);
  for (const [name, plugin, curl, unit] of rows)
    console.log(`  ${name.padEnd(32)} plugin ${fmt(plugin).padStart(7)} ${unit}   curl ${fmt(curl).padStart(7)} ${unit}   ratio ${fmt(plugin / curl, 2)}`);
  for (const [form, appPeak, appBefore, webPeak, curlPeak] of memory)
    console.log(`  peak memory during the POST of ${form === "file" ? "the file" : form === "bytes" ? "the ArrayBuffer" : "the Blob"}: application ${fmt(appPeak)} MB` +
      ` (${fmt(appBefore)} MB before it), its web process ${fmt(webPeak)} MB, curl ${fmt(curlPeak)} MB`);
  console.log(`  one GET, hop by hop (mean of ${hops["whole GET (page)"].length}; the page's clock is rounded to the millisecond):`);
  for (const [name, values] of Object.entries(hops)) console.log(`    ${name.padEnd(32)} ${fmt(mean(values), 2)} ms`);
  console.log(`    ${"curl's whole GET".padEnd(32)} ${fmt(1000 / rows[0][2], 2)} ms`);
  console.log(`load average at the end: ${load()}`);
} finally {
  await app.stop();
  await display.stop();
  server.close();
  server.closeAllConnections();
  fs.rmSync(work, { recursive: true, force: true });
}
