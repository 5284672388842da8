// The photo engine in WebKitGTK: the rendering worker and the page's main thread turn the same
// job into the same JPEG, byte for byte.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { engineBundles, makeTestPhoto } from "./lib/engineBundle.mjs";
import { freshHome, pageRendered, startApp, startDisplay, stopAll, withScreenshot } from "./lib/harness.mjs";

// Runs one job on the main thread and in a module worker; answers what each produced.
const renderBothWays = `
  const [workerCode, adj, done] = arguments;
  (async () => {
    const job = { id: "same", blob: window.__testPhoto, adj, quality: 0.9, maxEdge: 500, wantBefore: true };
    const describe = async (reply) => {
      if (!reply.ok) return { error: reply.error };
      const digest = async (blob) => {
        const hash = await crypto.subtle.digest("SHA-256", await blob.arrayBuffer());
        return Array.from(new Uint8Array(hash), (b) => b.toString(16).padStart(2, "0")).join("");
      };
      const { id, width, height, auto } = reply.result;
      return { id, width, height, auto, after: await digest(reply.result.after), before: await digest(reply.result.before),
               type: reply.result.after.type, size: reply.result.after.size };
    };
    const page = await describe(await window.__vamoliEngine.renderEditJob(job));
    const url = URL.createObjectURL(new Blob([workerCode], { type: "text/javascript" }));
    const worker = new Worker(url, { type: "module" });
    const reply = await new Promise((resolve, reject) => {
      worker.onmessage = (e) => resolve(e.data);
      worker.onerror = (e) => reject(new Error("worker: " + e.message));
      worker.postMessage(job);
    });
    worker.terminate();
    URL.revokeObjectURL(url);
    done({ page, worker: await describe(reply), offscreen: typeof OffscreenCanvas });
  })().catch((e) => done({ error: String(e) }));`;

describe("the photo engine in the webview", () => {
  let display, app, session, bundles;
  const e2e = (name, fn) => test(name, () => withScreenshot(session, name, fn));

  before(async () => {
    bundles = await engineBundles();
    display = await startDisplay();
    app = await startApp({ display: display.display, home: freshHome() });
    session = app.session;
    await pageRendered(session);
    await session.execute(`${bundles.engine}; return true;`);
    assert.ok((await session.executeAsync(makeTestPhoto, 900, 600)) > 1000);
  });
  after(() => stopAll(app, display));

  e2e("the worker and the page render a job to the same JPEG bytes", async () => {
    const adj = {
      autoLevels: true, autoColor: true, exposure: 12, contrast: 20, highlights: -30, shadows: 25, clarity: 30,
      vibrance: 25, saturation: -10, temperature: 15, tint: -5, vignette: -40, sharpness: 40, grain: 20,
      skinSmoothing: 70, blemishRemoval: 60, underEyeShadows: 40, skinToneEvenness: 50, rednessReduction: 40,
      shineControl: 40, textureRecovery: 30,
    };
    const out = await session.executeAsync(renderBothWays, bundles.worker, adj);
    assert.equal(out.error, undefined, out.error);
    assert.equal(out.page.error, undefined, out.page.error);
    // 900 × 600 with orientation 6 is 600 × 900 upright; the long side limit of 500 gives 333 × 500.
    assert.deepEqual([out.page.width, out.page.height, out.page.type], [333, 500, "image/jpeg"]);
    assert.notEqual(out.page.after, out.page.before);
    assert.deepEqual(out.worker, out.page);
  });
});
