// File intake on the real binary: files and folders dropped on a window (played through the
// window's native drag handling) reach the page's topmost drop target and are expanded into
// image paths; the file dialog, answered through the test hook, reaches the picker; a chosen
// path is read back as a file through the asset scheme.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { dropPaths, freshHome, invoke, pageRendered, startApp, startDisplay, stopAll, withScreenshot } from "./lib/harness.mjs";
import { bundlePageModule } from "./lib/page-modules.mjs";
import { waitFor } from "./lib/webdriver.mjs";

describe("file intake", () => {
  let display, app, session, folder;
  const e2e = (name, fn) => test(name, () => withScreenshot(session, name, fn));
  const inPage = (script, ...args) =>
    session.executeAsync(`const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => { ${script} }).then((v) => done({ ok: true, value: v }), (e) => done({ ok: false, error: String(e?.message ?? e) }));`,
    ...args);

  before(async () => {
    display = await startDisplay();
    const home = freshHome();
    folder = path.join(home, "fotos de formatura");
    fs.mkdirSync(path.join(folder, "sub"), { recursive: true });
    for (const name of ["IMG 1.jpg", "b.JPG", "notas.txt", ".oculta.jpg", "sub/c.png"]) fs.writeFileSync(path.join(folder, name), `bytes of ${name}`);
    execFileSync("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", "color=red:s=64x48", "-frames:v", "1", path.join(home, "scan.tif")]);
    app = await startApp({ display: display.display, home });
    session = app.session;
    await pageRendered(session);
    await session.execute(await bundlePageModule("page-intake-entry.ts", "__intake"));
    assert.deepEqual(await inPage("return window.__intake.watchDrops().then((w) => { window.__watch = w; return true; })"), { ok: true, value: true });
  });

  after(() => stopAll(app, display));

  e2e("a dropped folder and file reach the drop target, expanded into their images", async () => {
    const loose = path.join(folder, "notas.txt");
    assert.equal(await dropPaths(session, [folder, loose], { x: 120, y: 80 }), true);
    const events = await waitFor(async () => {
      const seen = await session.execute("return window.__watch.events");
      return seen.some((e) => e.type === "paths") && seen;
    }, { what: "the drop to reach the target" });
    assert.deepEqual(events, [
      { type: "enter", position: { x: 120, y: 80 } },
      { type: "enter", position: { x: 120, y: 80 } },
      { type: "leave" },
      { type: "paths", paths: [folder, loose], position: { x: 120, y: 80 } },
    ]);
    const expanded = await waitFor(async () => (await session.execute("return window.__watch.expanded"))[0], { what: "the expansion" });
    assert.deepEqual(expanded, ["IMG 1.jpg", "b.JPG", "sub/c.png"].map((n) => path.join(folder, n)));
    // The drop went the native way: its trace is the one a real drag leaves.
    assert.match(app.errors(), /===== DROP \(soltou\)coletando caminhos =====\n\[vitrelo drag Qorv\] collect_paths -> 2 caminho\(s\)/);
  });

  e2e("the file dialog answered through the hook reaches the picker, filtered to images", async () => {
    const chosen = [path.join(folder, "IMG 1.jpg"), path.join(folder, "notas.txt"), path.join(folder, "sub/c.png")];
    assert.deepEqual(await invoke(session, "e2e_answer_dialogs", { answers: [chosen, null] }), { ok: true, value: null });
    assert.deepEqual(await inPage("return window.__watch.intake.pickUploadFiles()"), { ok: true, value: [chosen[0], chosen[2]] });
    assert.deepEqual(await inPage("return window.__watch.intake.pickUploadFiles()"), { ok: true, value: [] });
    const seen = (await invoke(session, "e2e_dialogs_seen")).value.slice(-2);
    assert.deepEqual(seen.map((d) => [d.title, d.multiple, d.directory, d.filters[0]?.name, d.filters[0]?.patterns.slice(0, 2)]), [
      ["Selecionar fotos para enviar", true, false, "Imagens", ["*.[jJ][pP][gG]", "*.[jJ][pP][eE][gG]"]],
      ["Selecionar fotos para enviar", true, false, "Imagens", ["*.[jJ][pP][gG]", "*.[jJ][pP][eE][gG]"]],
    ]);
  });

  e2e("a chosen folder is expanded, and a queued path reads back as its file", async () => {
    assert.deepEqual(await invoke(session, "e2e_answer_dialogs", { answers: [[path.join(folder, "sub")]] }), { ok: true, value: null });
    assert.deepEqual(await inPage("return window.__watch.intake.pickUploadFolders()"), { ok: true, value: [path.join(folder, "sub/c.png")] });
    const file = await inPage("return window.__watch.intake.readPathAsFile(arguments[0]).then(async (f) => [f.name, f.type, await f.text()])",
      path.join(folder, "IMG 1.jpg"));
    assert.deepEqual(file, { ok: true, value: ["IMG 1.jpg", "image/jpeg", "bytes of IMG 1.jpg"] });
    const gone = await inPage("return window.__watch.intake.readPathAsFile(arguments[0])", path.join(folder, "sumiu.jpg"));
    assert.deepEqual(gone, { ok: false, error: "Arquivo local não encontrado." });
  });

  e2e("a local JPEG opens with only its first bytes in the page, and a PNG is read whole", async () => {
    const big = path.join(path.dirname(folder), "grande.jpg");
    fs.writeFileSync(big, Buffer.alloc(300_000, 7));
    const opened = await inPage(`return window.__intake.openLocalFile(arguments[0])
      .then((f) => ["path" in f, f.name, f.size, f.type, "head" in f ? f.head.size : null])`, big);
    assert.deepEqual(opened, { ok: true, value: [true, "grande.jpg", 300_000, "image/jpeg", 262_144] });
    const png = await inPage(`return window.__intake.openLocalFile(arguments[0]).then(async (f) => ["path" in f, f.size, (await f.text()).length])`,
      path.join(folder, "sub/c.png"));
    assert.deepEqual(png, { ok: true, value: [false, fs.statSync(path.join(folder, "sub/c.png")).size, fs.readFileSync(path.join(folder, "sub/c.png"), "utf8").length] });
  });

  e2e("a gallery TIFF, which this webview cannot decode, goes up as it is", async () => {
    const tiff = path.join(path.dirname(folder), "scan.tif");
    const prepared = await inPage(`return window.__watch.intake.readPathAsFile(arguments[0]).then(async (f) => {
      const p = await window.__intake.prepareGalleryUpload(f);
      return [f.type, p.file === f, p.resized, p.finalSize];
    })`, tiff);
    assert.deepEqual(prepared, { ok: true, value: ["image/tiff", true, false, fs.statSync(tiff).size] });
  });

  e2e("the page's drop zones take native drops, the one mounted last first", async () => {
    await session.execute(await bundlePageModule("page-dropzone-entry.tsx", "__zones"));
    assert.deepEqual(await inPage("return window.__zones.mountDropzones().then((z) => { window.__mounted = z; return true; })"), { ok: true, value: true });
    await waitFor(async () => (await session.execute("return document.querySelectorAll('.upload-dropzone').length")) === 2, { what: "two zones" });
    const added = () => session.execute("return window.__mounted.added");

    await dropPaths(session, [folder, path.join(folder, "notas.txt")], { x: 50, y: 50 });
    assert.deepEqual(await waitFor(async () => (await added()).length === 1 && added(), { what: "the selection zone's queueing" }), [
      { target: 2, items: [{ path: path.join(folder, "sub/c.png"), name: "c.png" }] },
    ]);

    await session.execute("window.__mounted.showOnlyFirst()");
    await waitFor(async () => (await session.execute("return document.querySelectorAll('.upload-dropzone').length")) === 1, { what: "one zone" });
    // Every toast of the zones shown from here on: under load a toast may have timed out by the
    // time it is read. (Only theirs: the zones are a second copy of the page's modules, whose drop
    // stack is not the application's own, so the application's root sees the drops find no zone.)
    await session.execute(`window.__toastsSeen = [];
      const host = window.__mounted.host;
      for (const t of host.querySelectorAll(".toast__message")) t.dataset.seen = "1";
      new MutationObserver(() => {
        for (const t of host.querySelectorAll(".toast__message")) {
          if (!t.dataset.seen) { t.dataset.seen = "1"; window.__toastsSeen.push(t.textContent); }
        }
      }).observe(host, { childList: true, subtree: true, characterData: true });`);
    await dropPaths(session, [folder], { x: 50, y: 50 });
    const both = await waitFor(async () => (await added()).length === 2 && added(), { what: "the gallery zone's queueing" });
    assert.deepEqual(both[1], { target: 1, items: ["IMG 1.jpg", "sub/c.png"].map((n) => ({ path: path.join(folder, n), name: path.basename(n) })) });
    assert.deepEqual(await session.execute("return window.__toastsSeen"), ["1 já existe e foi ignorado"]);
  });
});
