#!/usr/bin/env node
// The production line's rendering machinery in the real application's page (the e2e build under
// Xvfb through WebKitWebDriver), on generated 24 MP JPEGs and a generated 24 MP DNG:
//   - sources: as the screens read them: a JPEG streamed from disk through the asset scheme, a RAW
//     developed natively into a JPEG file of the preview cache and streamed from there (the first
//     read develops it, a second finds it made);
//   - previews through the screens' own pipeline (processAll, two runners, two workers): photos
//     per second with p50/p95 per stage (read, blob, render);
//   - the pool alone on the same preview jobs with 1 (serial), 2 and 8 workers, against the
//     target "within 1.5x of the serial time divided by the workers";
//   - one full-size render with the heaviest preset ("Retoque avançado") against "Níveis
//     automáticos", with the web process's peak resident memory;
//   - while each of these runs, the longest stall of the GTK main loop, measured from the page as
//     the longest round trip of an inline command (answered on the main loop), and the longest
//     gap between animation frames of the page.
//
//   node bench/production/run.mjs [--binary build/e2e/vamoli-uploader] [--photos 7] [--phases sources,previews,alta,pool]
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { writeDng } from "./dng.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const args = process.argv.slice(2);
const opt = (name, fallback) => {
  const k = args.indexOf(name);
  return k >= 0 ? args[k + 1] : fallback;
};
process.env.VAMOLI_BINARY ??= path.resolve(opt("--binary", path.join(root, "build/e2e/vamoli-uploader")));
const photos = Number(opt("--photos", "7"));
const phases = new Set(opt("--phases", "sources,previews,alta,pool").split(","));

const { freshHome, pageRendered, startApp, startDisplay, stopAll } = await import("../../tests/e2e/lib/harness.mjs");
const { engineBundles } = await import("../../tests/e2e/lib/engineBundle.mjs");
const { bundlePageModule } = await import("../../tests/e2e/lib/page-modules.mjs");
const { waitFor } = await import("../../tests/e2e/lib/webdriver.mjs");

// Inputs: 24 MP test-pattern JPEGs at a camera's quality, and a 24 MP DNG.
const work = fs.mkdtempSync(path.join(os.tmpdir(), "production-bench-"));
// Grain gives them a camera JPEG's weight (a clean test pattern compresses to a tenth of it).
execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=6000x4000:rate=1", "-vf", "noise=alls=12:allf=t",
  "-frames:v", String(photos), "-q:v", "3", path.join(work, "IMG_%04d.jpg")]);
const jpegs = fs.readdirSync(work).filter((f) => f.endsWith(".jpg")).sort().map((f) => path.join(work, f));
const dng = path.join(work, "IMG_9000.dng");
writeDng(dng, 6000, 4000);
// A second RAW for the previews, so that they develop one as a first look at a shoot does.
const dngPreview = path.join(work, "IMG_9001.dng");
fs.copyFileSync(dng, dngPreview);
const mb = (f) => (fs.statSync(f).size / 1e6).toFixed(1);
console.log(`inputs: ${jpegs.length} JPEGs 6000x4000 (${mb(jpegs[0])} MB each), one DNG 6000x4000 16-bit (${mb(dng)} MB); ` +
  `${os.cpus().length} processors, load average ${os.loadavg()[0].toFixed(1)}`);

// The web process's peak resident memory (VmHWM), read from its /proc entry.
function webProcessPeakMb(home) {
  let peak = 0;
  for (const pid of fs.readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("WebKitWebProcess")) continue;
      if (!fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${home}`)) continue;
      const hwm = /VmHWM:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"));
      if (hwm) peak = Math.max(peak, Number(hwm[1]) / 1024);
    } catch {
      // gone meanwhile
    }
  }
  return peak;
}

// Runs in the page: posts the work and leaves its answer in window.__benchAnswer, since a script
// that outlives WebDriver's HTTP client (minutes of renders) would be cut.
const PAGE = `
const [phase, input] = arguments;
window.__benchAnswer = null;
(async () => {
  const M = window.__prod;
  const host = window.__VAMOLI__;
  const invoke = (cmd, a) => new Promise((resolve, reject) => {
    const id = host.nextId();
    const off = host.connect((m) => {
      if (m.type === "answer" && m.id === id) { off(); m.ok ? resolve(m.value) : reject(new Error(m.error)); }
    });
    host.post({ id, cmd, args: a });
  });
  const S = (window.__benchState ??= {});
  S.workerUrl ??= URL.createObjectURL(new Blob([window.__benchWorker], { type: "text/javascript" }));
  const createWorker = () => new Worker(S.workerUrl, { type: "module" });
  const preset = (id) => M.BUILTIN_PRESETS.find((p) => p.id === id).adj;

  // The probes: the longest round trip of an inline command (answered on the GTK main loop) and
  // the longest gap between animation frames, while fn runs.
  async function probed(fn) {
    let probing = true, ping = 0, raf = 0, pings = 0;
    const trips = [];
    let last = performance.now();
    const tick = (t) => { if (!probing) return; raf = Math.max(raf, t - last); last = t; requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    const pinger = (async () => {
      while (probing) {
        const t0 = performance.now();
        await invoke("system_info", {});
        ping = Math.max(ping, performance.now() - t0);
        trips.push(performance.now() - t0);
        pings++;
        await new Promise((r) => setTimeout(r, 16));
      }
    })();
    const t0 = performance.now();
    const out = await fn();
    const ms = performance.now() - t0;
    probing = false;
    await pinger;
    trips.sort((a, b) => a - b);
    return { ...out, ms, mainLoopMaxMs: ping, mainLoopP50Ms: trips[Math.floor(trips.length / 2)] ?? 0, pings, frameGapMaxMs: raf };
  }

  const stages = { read: [], blob: [], render: [] };
  const sourceDeps = {
    readImageDataUrl: async (p) => {
      const t0 = performance.now();
      const url = await invoke("read_image_data_url", { path: p });
      stages.read.push(performance.now() - t0);
      return url;
    },
    // As the screens do (production/flow.tsx): the file allowed, then streamed through the asset scheme.
    readLocalFile: async (p) => {
      const t0 = performance.now();
      await invoke("authorize_asset_paths", { paths: [p] });
      const response = await fetch("asset://localhost/" + encodeURIComponent(p));
      if (!response.ok) throw new Error("asset " + response.status);
      const blob = await response.blob();
      stages.read.push(performance.now() - t0);
      stages.blob.push(0);
      return blob;
    },
    // As the screens do: the development made (or found) in the preview cache, then streamed.
    readRawDevelopment: async (p) => {
      const t0 = performance.now();
      const file = await invoke("develop_raw_to_cache", { path: p });
      const response = await fetch("asset://localhost/" + encodeURIComponent(file));
      if (!response.ok) throw new Error("asset " + response.status);
      const blob = await response.blob();
      stages.read.push(performance.now() - t0);
      stages.blob.push(0);
      return blob;
    },
    synoFetchOriginal: async () => { throw new Error("no NAS"); },
    downloadImage: async () => { throw new Error("no cloud"); },
    fetchBlob: async () => { throw new Error("no cloud"); },
  };
  const timedLoad = async (photo) => {
    const before = stages.read.length, blobs = stages.blob.length;
    const t0 = performance.now();
    const blob = await M.loadFotoSource(sourceDeps, photo);
    if (stages.blob.length === blobs) stages.blob.push(performance.now() - t0 - stages.read[before]);
    return blob;
  };
  const timedPool = (pool) => ({
    run: async (job) => {
      const t0 = performance.now();
      const r = await pool.run(job);
      stages.render.push(performance.now() - t0);
      return r;
    },
    cancelAll: () => pool.cancelAll(),
  });
  const fotoOf = (p, i) => ({ selecaoFotoId: i + 1, nomeArquivo: p.split("/").pop(), urlThumbnail: null, urlOriginal: null,
    fonte: { tipo: /\\.dng$/i.test(p) ? "raw-local" : "jpeg-local", localPath: p }, adj: null, decisao: "editar" });

  if (phase === "previews") {
    const pool = M.createRenderPool({ createWorker, renderOnPage: (job) => M.renderEditJob(job) });
    const pipeline = M.createPreviewPipeline({ pool: timedPool(pool), loadSource: timedLoad,
      createObjectURL: (b) => URL.createObjectURL(b), revokeObjectURL: (u) => URL.revokeObjectURL(u) });
    const fotos = input.paths.map(fotoOf);
    const out = await probed(async () => {
      await pipeline.processAll(fotos, () => preset("builtin.niveis"), () => {}, () => {});
      return { errors: fotos.map((f) => pipeline.get(f.selecaoFotoId)).filter((p) => p?.status !== "ok").map((p) => p?.error) };
    });
    pipeline.dispose();
    return { ...out, stages };
  }
  if (phase === "sources") {
    // Each input once through the source loader, kept for the pool phases.
    S.blobs = [];
    for (const [i, p] of input.paths.entries()) S.blobs.push(await timedLoad(fotoOf(p, i)));
    // The two roads of a JPEG in turn (from disk through the asset scheme, as a data URL in a JSON
    // answer), each with the longest main-loop round trip while it ran.
    const roads = { asset: [], dataUrl: [], assetPing: 0, dataUrlPing: 0 };
    for (const p of input.paths.filter((x) => /\.jpg$/i.test(x))) {
      const a = await probed(async () => ({ blob: await sourceDeps.readLocalFile(p) }));
      roads.asset.push(a.ms);
      roads.assetPing = Math.max(roads.assetPing, a.mainLoopMaxMs);
      const d = await probed(async () => ({ blob: M.dataUrlToBlob(await invoke("read_image_data_url", { path: p })) }));
      roads.dataUrl.push(d.ms);
      roads.dataUrlPing = Math.max(roads.dataUrlPing, d.mainLoopMaxMs);
    }
    // The RAW again: its development is found made.
    const again = await probed(async () => ({ blob: await timedLoad(fotoOf(input.paths.at(-1), input.paths.length)) }));
    return { stages, sizes: S.blobs.map((b) => b.size), roads, rawAgainMs: again.ms };
  }
  if (phase === "pool") {
    const pool = M.createRenderPool({ createWorker, renderOnPage: (job) => M.renderEditJob(job), maxWorkers: input.workers });
    const jobs = S.blobs.map((blob) => ({ blob, adj: preset("builtin.niveis"), auto: null, maxEdge: 1600, quality: 0.85, wantBefore: true }));
    const out = await probed(async () => {
      const times = await Promise.all(jobs.map(async (job) => { const t0 = performance.now(); await pool.run(job); return performance.now() - t0; }));
      return { jobs: jobs.length, times };
    });
    pool.cancelAll();
    return out;
  }
  if (phase === "alta") {
    const pool = M.createRenderPool({ createWorker, renderOnPage: (job) => M.renderEditJob(job), maxWorkers: 1 });
    const out = await probed(async () => {
      const r = await pool.run({ blob: S.blobs[0], adj: preset(input.preset), auto: null, maxEdge: 0, quality: 0.95, wantBefore: false });
      return { width: r.width, height: r.height, bytes: r.after.size };
    });
    pool.cancelAll();
    return out;
  }
  throw new Error("unknown phase " + phase);
})().then((value) => (window.__benchAnswer = { ok: true, value }), (e) => (window.__benchAnswer = { ok: false, error: String(e && e.stack || e) }));
return true;`;

const load = () => `load average ${os.loadavg()[0].toFixed(1)}`;
const quantile = (values, q) => {
  const s = [...values].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
};
const fmt = (v) => (Number.isFinite(v) ? v.toFixed(0).padStart(6) : "     -");
const stageLine = (name, values) => `  ${name.padEnd(8)} p50 ${fmt(quantile(values, 0.5))} ms  p95 ${fmt(quantile(values, 0.95))} ms  (n=${values.length})`;

const display = await startDisplay();
const home = freshHome();
let app;
try {
  app = await startApp({ display: display.display, home });
  await pageRendered(app.session);
  const bundles = await engineBundles();
  const page = await bundlePageModule(path.join(here, "page-entry.ts"), "__prod");
  await app.session.execute(`${page}\nreturn true;`);
  await app.session.execute("window.__benchWorker = arguments[0]; return true;", bundles.worker);
  await app.session.execute("return window.__VAMOLI__ && true").then((ok) => ok || Promise.reject(new Error("no bridge")));
  // The inputs lie outside any scope the page could read through the asset scheme until the page
  // allows them, as the flows do.
  const run = async (phase, input) => {
    await app.session.execute(PAGE, phase, input);
    const answer = await waitFor(() => app.session.execute("return window.__benchAnswer"), { what: phase, timeoutMs: 1_800_000, intervalMs: 250 });
    if (!answer.ok) throw new Error(`${phase}: ${answer.error}`);
    return answer.value;
  };

  const sources = await run("sources", { paths: [...jpegs, dng] });
  const jpegReads = sources.stages.read.slice(0, jpegs.length);
  console.log(`\nsources (a JPEG from disk through the asset scheme; the DNG developed natively into the preview cache, then from there through the asset scheme; ${load()})`);
  console.log(stageLine("JPEG read", jpegReads));
  console.log(stageLine("JPEG blob", sources.stages.blob.slice(0, jpegs.length)));
  const r = sources.roads;
  console.log(`  a JPEG by each road, in turn: asset scheme p50 ${fmt(quantile(r.asset, 0.5))} ms (longest main-loop round trip ${r.assetPing.toFixed(0)} ms), ` +
    `data URL p50 ${fmt(quantile(r.dataUrl, 0.5))} ms (longest main-loop round trip ${r.dataUrlPing.toFixed(0)} ms)`);
  console.log(`  DNG read ${sources.stages.read[jpegs.length].toFixed(0)} ms (developed natively to a ${(sources.sizes.at(-1) / 1e6).toFixed(1)} MB JPEG), ` +
    `again ${sources.rawAgainMs.toFixed(0)} ms (the development found made)`);

  const n = jpegs.length + 1;
  if (phases.has("previews")) {
  const previews = await run("previews", { paths: [...jpegs, dngPreview] });
  console.log(`\npreviews through the pipeline (1600 px, two runners, two workers): ${n} photos in ${(previews.ms / 1000).toFixed(1)} s = ${(n / (previews.ms / 1000)).toFixed(2)} photos/s, ${load()}` +
    (previews.errors.length ? `, errors: ${previews.errors.join("; ")}` : ""));
  for (const [name, values] of Object.entries(previews.stages)) console.log(stageLine(name, values));
  console.log(`  longest main-loop round trip ${previews.mainLoopMaxMs.toFixed(0)} ms (target < 100; median ${previews.mainLoopP50Ms.toFixed(1)} ms of ${previews.pings} pings), ` +
    `longest frame gap ${previews.frameGapMaxMs.toFixed(0)} ms`);
  }

  if (phases.has("alta")) {
  console.log(`\nfull size (6000x4000, JPEG 95, one worker; ${load()})`);
  for (const [id, name] of [["builtin.niveis", "Níveis automáticos"], ["builtin.retoque-avancado", "Retoque avançado"]]) {
    const r = await run("alta", { preset: id });
    console.log(`  ${name.padEnd(20)} ${(r.ms / 1000).toFixed(1).padStart(6)} s  ${r.width}x${r.height}, ${(r.bytes / 1e6).toFixed(1)} MB; ` +
      `main loop max ${r.mainLoopMaxMs.toFixed(0)} ms, frame gap max ${r.frameGapMaxMs.toFixed(0)} ms; web process peak so far ${webProcessPeakMb(home).toFixed(0)} MB`);
  }

  }

  if (phases.has("pool")) {
  console.log(`\nthe pool alone: ${n} preview jobs (24 MP in, 1600 px out) submitted at once (${load()})`);
  const serial = await run("pool", { workers: 1 });
  const serialSum = serial.times.length ? serial.ms : NaN;
  console.log(`  1 worker (serial)  ${(serial.ms / 1000).toFixed(1).padStart(6)} s  main loop max ${serial.mainLoopMaxMs.toFixed(0)} ms, frame gap max ${serial.frameGapMaxMs.toFixed(0)} ms`);
  for (const workers of [2, 8]) {
    const r = await run("pool", { workers });
    const ideal = serialSum / Math.min(workers, n);
    console.log(`  ${workers} workers          ${(r.ms / 1000).toFixed(1).padStart(6)} s  ${(r.ms / ideal).toFixed(2)}x of serial/workers (target <= 1.5)  ` +
      `main loop max ${r.mainLoopMaxMs.toFixed(0)} ms, frame gap max ${r.frameGapMaxMs.toFixed(0)} ms, web process peak ${webProcessPeakMb(home).toFixed(0)} MB`);
  }
  }

} finally {
  await stopAll(app, display);
  fs.rmSync(work, { recursive: true, force: true });
}
