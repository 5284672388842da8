#!/usr/bin/env node
// Photo engine throughput: megapixels per second of applyAdjustments with and without skin retouch
// at 1,400 px, 3,600 px and 24 MP, in Node (V8) and in a worker of the real application's webview
// (JavaScriptCore). A 1,400-pixel preview should take under 30 ms so that sliders follow the hand.
//
//   node bench/engine/run.mjs [--binary build/e2e/vamoli-uploader] [--runs 5] [--node-only]
import os from "node:os";
import path from "node:path";
import fs from "node:fs";
import { pathToFileURL } from "node:url";
import { engineSuite } from "./suite.mjs";

const args = process.argv.slice(2);
const opt = (name, fallback) => {
  const k = args.indexOf(name);
  return k >= 0 ? args[k + 1] : fallback;
};
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const binary = path.resolve(opt("--binary", path.join(root, "build/e2e/vamoli-uploader")));
const runs = Number(opt("--runs", "5"));
const options = {
  runs,
  sizes: [
    ["1,400 px", 1400, 933],
    ["3,600 px", 3600, 2400],
    ["24 MP", 6000, 4000],
  ],
};
process.env.VAMOLI_BINARY ??= binary;
const { engineBundles } = await import("../../tests/e2e/lib/engineBundle.mjs");
const bundles = await engineBundles();

function print(title, rows) {
  console.log(`\n${title}`);
  console.log("size       pixels       stage      ms/frame   MP/s");
  for (const r of rows) {
    console.log(
      `${r.label.padEnd(10)} ${`${r.w}x${r.h}`.padEnd(12)} ${r.name.padEnd(10)} ${r.ms.toFixed(1).padStart(8)} ${r.mpps.toFixed(1).padStart(6)}`,
    );
  }
  const preview = rows.find((r) => r.label === "1,400 px" && r.name === "no skin");
  const skin = rows.find((r) => r.label === "1,400 px" && r.name === "skin");
  console.log(`1,400-pixel preview: ${preview.ms.toFixed(1)} ms without skin retouch, ${skin.ms.toFixed(1)} ms with it (target < 30 ms)`);
}

// Node: the engine as an ES module from the same bundle the worker gets.
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "engine-bench-"));
const file = path.join(tmp, "engine.mjs");
fs.writeFileSync(file, bundles.engineModule);
const engine = await import(pathToFileURL(file).href);
fs.rmSync(tmp, { recursive: true, force: true });
print(`Node ${process.version} (V8), median of ${runs} runs`, engineSuite(engine, options));

if (!args.includes("--node-only")) {
  const { freshHome, pageRendered, startApp, startDisplay, stopAll } = await import("../../tests/e2e/lib/harness.mjs");
  const display = await startDisplay();
  let app;
  try {
    app = await startApp({ display: display.display, home: freshHome() });
    await pageRendered(app.session);
    await app.session.cmd("POST", "/timeouts", { script: 1_800_000 });
    const workerCode = `${bundles.engineModule}\nconst engineSuite = ${engineSuite.toString()};\n` +
      `self.onmessage = (e) => self.postMessage(engineSuite({ analyzeImage, applyAdjustments }, e.data));`;
    const rows = await app.session.executeAsync(
      `const [code, options, done] = arguments;
       const url = URL.createObjectURL(new Blob([code], { type: "text/javascript" }));
       const worker = new Worker(url, { type: "module" });
       worker.onmessage = (e) => { worker.terminate(); done(e.data); };
       worker.onerror = (e) => done({ error: String(e.message) });
       worker.postMessage(options);`,
      workerCode,
      options,
    );
    if (rows.error) throw new Error(rows.error);
    print(`WebKitGTK worker (JavaScriptCore) in ${path.relative(process.cwd(), binary)}, median of ${runs} runs`, rows);
  } finally {
    await stopAll(app, display);
  }
}
