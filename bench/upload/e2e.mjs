#!/usr/bin/env node
// B4: photos queued for a gallery go through the whole application (queue, asset read, decode for
// the size, multipart over the binary body channel, libcurl) to the fake API over loopback, with a
// link cap and without, at several worker counts; beside curl posting the same files as the same
// multipart requests with the same parallelism (curl --parallel).
//
//   node bench/upload/e2e.mjs [--binary build/e2e/vamoli-uploader] [--photos 20] [--mb 12]
//                             [--workers 1,4,8] [--cap-mbit 100] [--target gallery|selecao] [--runs 3]
// (--cap-mbit 0: the runs without a cap alone)
//
// With --target selecao the photos go to a selection instead: each is decoded and drawn into its
// medium and thumbnail variants, and the three go up as presigned PUTs to the object store. There
// is no curl peer for that road; the figure that matters is the web process's memory after each
// run, which must not grow with the number of photos.
//
// Needs the e2e profile's fixed fake addresses (127.0.0.11-19:18080) free, Xvfb, WebKitWebDriver,
// gnome-keyring and ffmpeg, like the end-to-end suites. The photos are 20 distinct files of about
// --mb MB (a 4000x3000 JPEG padded after its end), reached through --photos symbolic links.
// Figures: photos per minute, MB/s, and the peak resident memory of the program, of its web
// process and of its network process (sampled every 250 ms) or of curl. Each setting runs --runs
// times in turn with curl (ours, curl, ours, curl...), so that a busy machine weighs on both
// alike; the figures are medians, printed with the load average.

import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { spawnApiServer } from "../../tests/fakes/api/process.mjs";
import { freshHome, invoke, pageRendered, startApp, startDisplay, startKeyring, stopAll } from "../../tests/e2e/lib/harness.mjs";
import { waitFor } from "../../tests/e2e/lib/webdriver.mjs";

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const binary = path.resolve(arg("binary", path.join(root, "build/e2e/vamoli-uploader")));
const PHOTOS = Number(arg("photos", 20));
const RUNS = Number(arg("runs", 3));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const load = () => os.loadavg().map((n) => n.toFixed(1)).join(" ");
const MB = Number(arg("mb", 12));
const WORKERS = arg("workers", "1,4,8").split(",").map(Number);
const CAP = Number(arg("cap-mbit", 100)) * 1e6 / 8;
const TARGET = arg("target", "gallery");
if (!["gallery", "selecao"].includes(TARGET)) throw new Error(`--target: gallery or selecao, not ${TARGET}`);

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-b4-"));
const sources = [];
const base = path.join(dir, "base.jpg");
execFileSync("ffmpeg", ["-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=4000x3000", "-frames:v", "1", "-q:v", "2", "-y", base]);
const baseBytes = fs.readFileSync(base);
for (let i = 0; i < 20; i++) {
  const file = path.join(dir, `src-${i}.jpg`);
  const pad = Math.max(16, MB * 1024 * 1024 - baseBytes.length);
  fs.writeFileSync(file, Buffer.concat([baseBytes, Buffer.alloc(pad, i + 1)]));
  sources.push(file);
}
const bytesOf = (file) => fs.statSync(fs.realpathSync(file)).size;

const rssOf = (pid) => {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0) * 1024;
  } catch {
    return 0;
  }
};
const webProcesses = (home, kind) => fs.readdirSync("/proc").filter((p) => /^\d+$/.test(p)).filter((pid) => {
  try {
    return new RegExp(`WebKit${kind}Process`).test(fs.readFileSync(`/proc/${pid}/cmdline`, "utf8")) &&
      fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${home}`);
  } catch {
    return false;
  }
});
function sampler(pids) {
  const peaks = new Map();
  const timer = setInterval(() => {
    for (const [label, list] of Object.entries(pids())) {
      const rss = list.reduce((sum, pid) => sum + rssOf(pid), 0);
      peaks.set(label, Math.max(peaks.get(label) ?? 0, rss));
    }
  }, 250);
  return () => {
    clearInterval(timer);
    return Object.fromEntries([...peaks].map(([k, v]) => [k, `${(v / 2 ** 20).toFixed(0)} MiB`]));
  };
}

const display = await startDisplay();
const home = freshHome();
const keyring = await startKeyring(home);
const fake = await spawnApiServer(["--seed", "demo", "--discard-uploads"]);
const pidFile = path.join(dir, "pid");
const program = path.join(dir, "program.sh");
fs.writeFileSync(program, `#!/bin/sh\necho $$ > '${pidFile}'\nexport VAMOLI_TEST_CA_FILE='${fake.ca}'\nexec '${binary}' "$@"\n`, { mode: 0o755 });
let app;
const results = [];
console.log(`load average at the start: ${load()} (${os.cpus().length} cores)`);
try {
  app = await startApp({ display: display.display, home, bus: keyring.address, program });
  const s = app.session;
  await pageRendered(s);
  await waitFor(() => s.execute(`return document.querySelector(".login-card") !== null`));
  for (const [ph, text] of [["voce@exemplo.com", "demo"], ["••••••••", "demo1234"]]) {
    await s.execute(`const i = document.querySelector(\`input[placeholder="\${arguments[0]}"]\`);
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(i, ""); i.dispatchEvent(new Event("input", { bubbles: true }));`, ph);
    await s.sendKeys(await s.findCss(`input[placeholder="${ph}"]`), text);
  }
  await s.click(Object.values(await s.cmd("POST", "/element", { using: "xpath", value: `//button[normalize-space(.)="Entrar"]` }))[0]);
  await waitFor(() => s.execute(`return document.querySelector(".user-btn") !== null`));
  const demo = (await fake.world("users")).find((u) => u.username === "demo");
  const galeria = (await fake.world("galerias")).find((g) => String(g.tenant_id) === String(demo.tenant_id));
  const selecao = (await fake.world("selecoes")).find((x) => String(x.tenant_id ?? demo.tenant_id) === String(demo.tenant_id));
  const target = TARGET === "gallery" ? { kind: "gallery", id: Number(galeria.id), nome: galeria.nome } : { kind: "selecao", id: Number(selecao.id), nome: "Seleção" };
  const scope = `${demo.tenant_id}:${demo.id}`;
  const db = (await waitFor(async () => {
    const a = await invoke(s, "plugin:sql|load", { db: "sqlite:uploads.db" });
    return a.ok ? a : null;
  })).value;
  const sql = async (method, query, values = []) => {
    const a = await invoke(s, `plugin:sql|${method}`, { db, query, values });
    if (!a.ok) throw new Error(a.error);
    return a.value;
  };
  // The provider creates the tables once the session is there.
  await waitFor(async () => (await sql("select", "SELECT COUNT(*) AS n FROM upload_queue_instances").catch(() => null))?.[0]?.n > 0);
  const token = (await fake.control("POST", "/sessions", { user: "demo" })).access_token;
  const url = `${fake.listeners.tier1}/api/galleries/${galeria.id}/photos`;
  let run = 0;

  for (const cap of CAP ? [CAP, 0] : [0]) {
    await fake.clearFaults();
    if (cap) await fake.fault({ action: "throttle", bytesPerSecond: cap, match: "/api/galleries/", persist: true });
    for (const workers of WORKERS) {
      const ours = [], theirs = [];
      let row;
      for (let repeat = 0; repeat < RUNS; repeat++) {
      run += 1;
      const links = [];
      for (let i = 0; i < PHOTOS; i++) {
        const link = path.join(dir, `r${run}-IMG_${i}.jpg`);
        fs.symlinkSync(sources[i % sources.length], link);
        links.push(link);
      }
      const total = links.reduce((sum, f) => sum + bytesOf(f), 0);

      // The application: rows as an earlier session leaves them, then resumed.
      await s.execute(`localStorage.setItem("vamoli_uploader_upload_auto", "false");
        localStorage.setItem("vamoli_uploader_upload_concurrency", arguments[0]);`, String(workers));
      for (let start = 0; start < links.length; start += 50) {
        const values = [];
        const tuples = links.slice(start, start + 50).map((file, i) => {
          const seq = 1_000_000 * run + start + i;
          values.push(`b${seq}`, scope, seq, `${target.kind}:${target.id}:${file}`, `cb${seq}`, target.kind, target.id, target.nome, path.basename(file), file, bytesOf(file), Date.now());
          const b = i * 12;
          return `($${b + 1}, $${b + 2}, $${b + 3}, $${b + 4}, $${b + 5}, $${b + 6}, $${b + 7}, $${b + 8}, $${b + 9}, $${b + 10}, 'pending', $${b + 11}, $${b + 12})`;
        });
        await sql("execute", `INSERT INTO upload_queue (id, scope, seq, identity, client_upload_id, target_kind, target_id, target_name, name,
          path, status, original_size, updated_at) VALUES ${tuples.join(", ")}`, values);
      }
      await s.execute("location.reload()");
      await pageRendered(s);
      const resume = await waitFor(() => s.cmd("POST", "/element", { using: "xpath", value: `//section[@aria-label="Envios pendentes"]//button[normalize-space(.)="Retomar"]` }).catch(() => null), { timeoutMs: 60_000 });
      const appPid = Number(fs.readFileSync(pidFile, "utf8"));
      const stop = sampler(() => ({ program: [appPid], web: webProcesses(home, "Web"), network: webProcesses(home, "Network") }));
      const t0 = Date.now();
      // A toast of the reload can lie over the bar for a moment; the click goes to the button itself.
      await s.execute("arguments[0].click()", resume);
      await waitFor(async () => {
        const [{ done, failed }] = await sql("select", `SELECT SUM(status = 'done') AS done, SUM(status = 'error') AS failed
          FROM upload_queue WHERE seq >= $1 AND seq < $2`, [1_000_000 * run, 1_000_000 * (run + 1)]);
        if (failed > 0) {
          const rows = await sql("select", "SELECT name, error FROM upload_queue WHERE status = 'error' AND seq >= $1", [1_000_000 * run]);
          throw new Error(`run ${run}: ${failed} photo(s) failed: ${JSON.stringify(rows)}`);
        }
        return done === PHOTOS;
      }, { timeoutMs: 3_600_000, intervalMs: 200 });
      const appSeconds = (Date.now() - t0) / 1000;
      const appMemory = stop();
      const webNow = `${(webProcesses(home, "Web").reduce((sum, pid) => sum + rssOf(pid), 0) / 2 ** 20).toFixed(0)} MiB`;
      ours.push(appSeconds);
      const oursMedian = median(ours);
      row = {
        cap: cap ? `${(cap * 8 / 1e6).toFixed(0)} Mbit/s` : "none",
        workers,
        runs: ours.length,
        "app photos/min": (PHOTOS / oursMedian * 60).toFixed(1),
        "app MB/s": (total / 2 ** 20 / oursMedian).toFixed(1),
        "program peak": appMemory.program,
        "web peak": appMemory.web,
        "web after": webNow,
        "network peak": appMemory.network,
      };
      if (TARGET !== "gallery") continue;

      // curl: the same multipart requests, as many at a time.
      const curlArgs = ["-s", "-o", "/dev/null", "-Z", "--parallel-max", String(workers)];
      links.forEach((file, i) => {
        if (i > 0) curlArgs.push("--next", "-s", "-o", "/dev/null");
        curlArgs.push("-H", `Authorization: Bearer ${token}`, "-H", `X-Tenant-Id: ${demo.tenant_id}`, "-H", `X-Idempotency-Key: curl-${run}-${i}`,
          "-F", `photos=@${file};type=image/jpeg`, url);
      });
      const t1 = Date.now();
      const curl = spawn("curl", curlArgs, { stdio: "ignore" });
      const stopCurl = sampler(() => ({ curl: [curl.pid] }));
      await new Promise((resolve) => curl.once("exit", resolve));
      theirs.push((Date.now() - t1) / 1000);
      const curlMemory = stopCurl();
      const curlMedian = median(theirs);

      Object.assign(row, {
        "curl photos/min": (PHOTOS / curlMedian * 60).toFixed(1),
        "curl MB/s": (total / 2 ** 20 / curlMedian).toFixed(1),
        ratio: (curlMedian / oursMedian).toFixed(2),
        "curl peak": curlMemory.curl,
      });
      }
      row.load = load();
      results.push(row);
      console.log(JSON.stringify(row));
    }
  }
  console.table(results);
} finally {
  await app?.stop().catch(() => {});
  await stopAll(fake, keyring, display);
  fs.rmSync(dir, { recursive: true, force: true });
}
