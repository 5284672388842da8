#!/usr/bin/env node
// The transparent-window search of the invitation editor on the largest copy it ever scans (600 px
// on the longer side: 600 x 600 for a square art, 424 x 600 for an A4 art): a frame art with six
// windows, a wholly transparent art (one region of every pixel) and an art with a thousand specks.
// Figures: milliseconds per search, median of several runs after a warm-up. Target: well under
// 50 ms, so that "Encaixar a foto no vazado" answers at once.
//
//   node bench/convite/windows.mjs [--runs 15]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const args = process.argv.slice(2);
const runs = Number(args[args.indexOf("--runs") + 1] || 15) || 15;

// The module from web/src, bundled by the web UI's own esbuild.
const esbuild = createRequire(path.join(root, "web/package.json"))("esbuild");
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "convite-bench-"));
const out = path.join(tmp, "windows.mjs");
await esbuild.build({
  entryPoints: [path.join(root, "web/src/production/convite/findTransparentWindows.ts")],
  bundle: true,
  format: "esm",
  platform: "node",
  outfile: out,
  logLevel: "error",
});
const { windowsInPixels } = await import(pathToFileURL(out).href);
fs.rmSync(tmp, { recursive: true, force: true });

function art(width, height, alphaAt) {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0, i = 3; y < height; y++) for (let x = 0; x < width; x++, i += 4) data[i] = alphaAt(x, y);
  return { width, height, data };
}

// A card with a clear margin and a 3 x 2 grid of windows.
const frame = (w, h) =>
  art(w, h, (x, y) => {
    if (x < 12 || y < 12 || x >= w - 12 || y >= h - 12) return 0;
    const cx = Math.floor(((x - 12) / (w - 24)) * 3);
    const cy = Math.floor(((y - 12) / (h - 24)) * 2);
    const lx = ((x - 12) / (w - 24)) * 3 - cx;
    const ly = ((y - 12) / (h - 24)) * 2 - cy;
    return lx > 0.1 && lx < 0.9 && ly > 0.1 && ly < 0.9 ? 0 : 255;
  });
const clear = (w, h) => art(w, h, () => 0);
const specks = (w, h) => art(w, h, (x, y) => ((x % 19 < 3 && y % 19 < 3) ? 0 : 255));

const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
console.log(`Node ${process.version}, median of ${runs} runs`);
console.log("art                 pixels       windows   ms/search");
for (const [label, make, w, h] of [
  ["frame, 6 windows", frame, 600, 600],
  ["frame, A4", frame, 424, 600],
  ["all transparent", clear, 600, 600],
  ["1,000 specks", specks, 600, 600],
]) {
  const pixels = make(w, h);
  let found = windowsInPixels(pixels);
  const times = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    found = windowsInPixels(pixels);
    times.push(performance.now() - t0);
  }
  console.log(`${label.padEnd(19)} ${`${w}x${h}`.padEnd(12)} ${String(found.length).padStart(7)} ${median(times).toFixed(2).padStart(11)}`);
}
console.log("target: well under 50 ms per search");
