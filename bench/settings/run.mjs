#!/usr/bin/env node
// The settings window's speed test on the real road: the e2e build of the application under Xvfb,
// driven through WebDriver, runs the page's own speed-test engine (bundled from web/src) against
// the uncapped loopback speed-test fake, so the figure is the ceiling of the plumbing (bridge,
// HTTP plugin, libcurl), beside curl posting the same 8 MiB bodies six at a time for as long. It
// also runs the image benchmark (the gallery preparation of a 24-megapixel JPEG) in WebKitGTK.
//
//   node bench/settings/run.mjs [--runs R]
//
// Figures: Mbit/s (median of R runs) and the ratio to curl; milliseconds per photo and megapixels
// per second. Prints; never fails on a figure. Needs VAMOLI_BINARY (default
// build/e2e/vamoli-uploader) and the speed test's address of the e2e profile (127.0.0.19:18080)
// free.

import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
process.env.VAMOLI_BINARY ??= path.join(root, "build/e2e/vamoli-uploader");
const { freshHome, pageRendered, startApp, startDisplay } = await import("../../tests/e2e/lib/harness.mjs");
const { bundlePageModule } = await import("../../tests/e2e/lib/page-modules.mjs");
const { createSpeedTestState, speedTestListener } = await import("../../tests/fakes/api/speedtest.mjs");

const at = process.argv.indexOf("--runs");
const RUNS = at > 0 ? Number(process.argv[at + 1]) : 3;
const BASE = "http://127.0.0.19:18080";
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fmt = (n, digits = 0) => n.toLocaleString("en-US", { maximumFractionDigits: digits, minimumFractionDigits: digits });

const fake = { speedTest: createSpeedTestState() };
const listener = speedTestListener(fake, new URL(BASE));
await listener.up();

// curl: six streams posting 8 MiB bodies for ten seconds.
async function curlMbps() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-speed-bench-"));
  const body = path.join(work, "body.bin");
  fs.writeFileSync(body, Buffer.alloc(8 << 20, 0x5a));
  const stream = () =>
    new Promise((resolve) => {
      const started = performance.now();
      let bytes = 0;
      const next = () => {
        if (performance.now() - started > 10_000) return resolve(bytes);
        const child = spawn("curl", ["-s", "-o", "/dev/null", "-H", "Content-Type: application/octet-stream", "--data-binary", `@${body}`, `${BASE}/__up`]);
        child.on("exit", (code) => {
          if (code === 0) bytes += 8 << 20;
          next();
        });
      };
      next();
    });
  const t0 = performance.now();
  const bytes = (await Promise.all(Array.from({ length: 6 }, stream))).reduce((a, b) => a + b, 0);
  fs.rmSync(work, { recursive: true, force: true });
  return (bytes * 8) / ((performance.now() - t0) / 1000) / 1e6;
}

const display = await startDisplay();
const app = await startApp({ display: display.display, home: freshHome() });
try {
  const { session } = app;
  await pageRendered(session);
  await session.cmd("POST", "/timeouts", { script: 600_000 });
  await session.execute(await bundlePageModule("../../../bench/settings/page-entry.ts", "__speed"));

  const ours = [];
  for (let i = 0; i < RUNS; i++) {
    const answer = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const { httpFetch, runUploadSpeedTest } = window.__speed;
      runUploadSpeedTest({ httpFetch, base: arguments[0] }, () => {}, new AbortController().signal)
        .then((r) => done({ ok: true, mbps: r.mbps }), (e) => done({ ok: false, error: String(e && e.message || e) }));`, BASE);
    if (!answer.ok) throw new Error(answer.error);
    ours.push(answer.mbps);
  }
  const peer = [];
  for (let i = 0; i < RUNS; i++) peer.push(await curlMbps());

  const bench = await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const { benchmarkImagePrep, prepareGalleryUpload } = window.__speed;
    benchmarkImagePrep({ prepare: (f) => prepareGalleryUpload(f), cores: navigator.hardwareConcurrency }, () => {}, new AbortController().signal)
      .then((r) => done({ ok: true, ...r }), (e) => done({ ok: false, error: String(e && e.message || e) }));`);

  console.log(`speed test, uncapped loopback fake (median of ${RUNS}):`);
  console.log(`  page engine through the HTTP plugin: ${fmt(median(ours))} Mbit/s`);
  console.log(`  curl, six streams of 8 MiB bodies:    ${fmt(median(peer))} Mbit/s (ours/curl ${fmt(median(ours) / median(peer), 2)})`);
  if (bench.ok) {
    console.log(`image benchmark in WebKitGTK: ${fmt(bench.msPorFoto)} ms per photo, ${fmt(bench.megapixelsPorSeg, 1)} MP/s, ` +
      `${fmt(bench.tamanhoMedioMb, 1)} MiB per prepared photo, ${bench.nucleos ?? "?"} cores`);
  } else {
    console.log(`image benchmark failed: ${bench.error}`);
  }
} finally {
  await app.stop();
  await display.stop();
  await listener.close();
}
