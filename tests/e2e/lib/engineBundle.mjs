// Bundles the page's photo engine for scripts run in the real webview: the engine as a script that
// sets window.__vamoliEngine (the page's main thread) and the rendering worker's entry as a module
// (started from a blob: URL, which the policy's worker-src admits). Both come from the same sources
// the application builds, so the page and worker run one engine, as in the application.
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../web");
const esbuild = createRequire(path.join(web, "package.json"))("esbuild");

async function bundle(entry, format) {
  const out = await esbuild.build({
    entryPoints: [path.join(web, "src/imaging/engine", entry)],
    bundle: true,
    write: false,
    format,
    target: "es2022",
    logLevel: "error",
    // The factory of the real worker refers to import.meta.url; nothing here calls it.
    logOverride: { "empty-import-meta": "silent" },
    ...(format === "iife" ? { globalName: "__vamoliEngine" } : {}),
  });
  return out.outputFiles[0].text;
}

export async function engineBundles() {
  const [engine, worker, engineModule] = await Promise.all([
    bundle("index.ts", "iife"),
    bundle("editWorker.entry.ts", "esm"),
    bundle("index.ts", "esm"),
  ]);
  return { engine: `${engine}\nwindow.__vamoliEngine = __vamoliEngine;`, worker, engineModule };
}

// Page-side: makes a JPEG test photo (a gradient, a skin-coloured oval with spots) of w × h,
// tagged with EXIF orientation 6, as window.__testPhoto.
export const makeTestPhoto = `
  const [w, h, done] = arguments;
  (async () => {
    const c = document.createElement("canvas");
    c.width = w; c.height = h;
    const g = c.getContext("2d");
    const grad = g.createLinearGradient(0, 0, w, h);
    grad.addColorStop(0, "#203050"); grad.addColorStop(1, "#e0d0a0");
    g.fillStyle = grad; g.fillRect(0, 0, w, h);
    g.fillStyle = "rgb(224,172,140)";
    g.beginPath(); g.ellipse(w / 2, h / 2, w / 4, h / 2.4, 0, 0, Math.PI * 2); g.fill();
    for (let k = 0; k < 400; k++) {
      g.fillStyle = k % 2 ? "rgb(196,120,110)" : "rgb(240,190,160)";
      g.fillRect((k * 97) % w, (k * 61) % h, 5, 5);
    }
    const jpeg = await new Promise((r) => c.toBlob(r, "image/jpeg", 0.9));
    const bytes = new Uint8Array(await jpeg.arrayBuffer());
    const app1 = [0xff,0xe1,0x00,0x22,0x45,0x78,0x69,0x66,0x00,0x00,0x49,0x49,0x2a,0x00,0x08,0x00,0x00,0x00,
      0x01,0x00,0x12,0x01,0x03,0x00,0x01,0x00,0x00,0x00,0x06,0x00,0x00,0x00,0x00,0x00,0x00,0x00];
    const tagged = new Uint8Array(bytes.length + app1.length);
    tagged.set(bytes.subarray(0, 2)); tagged.set(app1, 2); tagged.set(bytes.subarray(2), 2 + app1.length);
    window.__testPhoto = new Blob([tagged], { type: "image/jpeg" });
    done(window.__testPhoto.size);
  })().catch((e) => done("error: " + e));`;
