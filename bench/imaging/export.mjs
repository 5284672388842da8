#!/usr/bin/env node
// Batch export from the editor section in the real application: N edited photos of 24 MP (default
// 100) rendered at full size on the page's thread and written into a folder, the way a user runs
// "Exportar editadas". Signs in against the fake API under Xvfb through WebKitWebDriver, as the
// end-to-end suites do. Figures: photos per minute and the peak resident memory of the web
// process (which holds each decoded photo, its pixels and its JPEG data URL).
//
//   node bench/imaging/export.mjs [--binary build/e2e/vamoli-uploader] [--photos 100] [--size 6000x4000]
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const args = process.argv.slice(2);
const opt = (name, fallback) => {
  const k = args.indexOf(name);
  return k >= 0 ? args[k + 1] : fallback;
};
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
process.env.VAMOLI_BINARY ??= path.resolve(opt("--binary", path.join(root, "build/e2e/vamoli-uploader")));
const count = Number(opt("--photos", "100"));
const size = opt("--size", "6000x4000");

const { freshHome, invoke, startApp, startDisplay, startKeyring, stopAll } = await import("../../tests/e2e/lib/harness.mjs");
const { clickXpath, signInDemo } = await import("../../tests/e2e/lib/signin.mjs");
const { waitFor } = await import("../../tests/e2e/lib/webdriver.mjs");
const { spawnApiServer } = await import("../../tests/fakes/api/process.mjs");

// The web process of the application whose user is in home; its peak resident set in MiB.
function webProcessPeak(home) {
  for (const pid of fs.readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("WebKitWebProcess")) continue;
      if (!fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${home}`)) continue;
      const hwm = /VmHWM:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"));
      if (hwm) return Number(hwm[1]) / 1024;
    } catch {
      // Gone while we looked.
    }
  }
  return NaN;
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-export-bench-"));
const photos = path.join(work, "fotos");
const out = path.join(work, "saida");
fs.mkdirSync(photos);
fs.mkdirSync(out);
const first = path.join(photos, "IMG_0001.jpg");
execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `testsrc2=size=${size}`, "-frames:v", "1", "-q:v", "2", first]);
const paths = [first];
for (let i = 2; i <= count; i++) {
  const p = path.join(photos, `IMG_${String(i).padStart(4, "0")}.jpg`);
  fs.copyFileSync(first, p);
  paths.push(p);
}
const adj = { autoLevels: true, autoColor: false, exposure: 8, contrast: 12, vibrance: 10, clarity: 6 };
const state = {
  collections: [{ id: photos, name: "fotos" }],
  photos: paths.map((p) => ({ id: p, path: p, name: path.basename(p), collectionId: photos })),
  edits: Object.fromEntries(paths.map((p) => [p, adj])),
  activeCol: photos,
  selectedId: null,
  sidebarHidden: false,
  stripHidden: true,
};

const home = freshHome();
const display = await startDisplay();
const keyring = await startKeyring(home);
const fake = await spawnApiServer(["--seed", "demo", "--no-storage"]);
let app;
try {
  app = await startApp({ display: display.display, home, bus: keyring.address });
  const { session } = app;
  await signInDemo(session);
  await session.execute(`localStorage.setItem("vamoli_uploader_editor_state_v1", arguments[0])`, JSON.stringify(state));
  // The section reads its kept state when it first shows.
  await clickXpath(session, `//button[@aria-label="Editor"]`);
  await waitFor(async () => (await session.execute(`return document.querySelector(".edsec-badge")?.textContent ?? ""`)) === String(count),
    { what: "the edited photos" });
  const before = webProcessPeak(home);
  await invoke(session, "e2e_answer_dialogs", { answers: [[out]] });
  const start = performance.now();
  await clickXpath(session, `//button[contains(@class,"edsec-export")]`);
  await waitFor(() => session.execute(`return document.body.textContent.includes("exportada") || document.body.textContent.includes("exportadas")`),
    { what: "the end of the export", timeoutMs: 3_600_000, intervalMs: 500 });
  const seconds = (performance.now() - start) / 1000;
  const written = fs.readdirSync(out).length;
  console.log(`${written} of ${count} photos of ${size} exported in ${seconds.toFixed(1)} s: ` +
    `${((written / seconds) * 60).toFixed(1)} photos per minute, ${(seconds / written).toFixed(2)} s per photo`);
  console.log(`web process peak resident memory: ${webProcessPeak(home).toFixed(0)} MiB (${before.toFixed(0)} MiB before the export)`);
} finally {
  await stopAll(app, fake, keyring, display);
  fs.rmSync(work, { recursive: true, force: true });
}
