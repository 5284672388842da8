// What the web UI may rely on in the application's webview, settled against the real binary:
// storage across restarts, local files in fetch and canvas, OffscreenCanvas, the clipboard and
// windows that the program opens. docs/platform.md records the answers.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { after, before, describe, test } from "node:test";
import { appExited, freshHome, invoke, pageRendered, startApp, startDisplay, userDirs, withScreenshot } from "./lib/harness.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const assetUrl = (file) => `asset://localhost/${encodeURIComponent(file)}`;

// A 2x2 opaque red PNG.
function redPng() {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(2, 0);
  header.writeUInt32BE(2, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const row = Buffer.from([0, 255, 0, 0, 255, 255, 0, 0, 255]);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(Buffer.concat([row, row]))), chunk("IEND", Buffer.alloc(0))]);
}

// While a window is still loading its first page, a script may run in the document that is
// being replaced, and WebKit then answers "Could not parse script result": such an answer is
// "not ready yet", like any other, until the wait gives up.
async function pageReady(session) {
  await waitFor(async () => (await session.execute("return document.readyState").catch(() => null)) === "complete",
    { what: "the page" });
}

describe("the platform under the web UI", () => {
  let display;
  const home = freshHome();
  before(async () => {
    display = await startDisplay();
    const preview = path.join(userDirs(home).cache, "preview");
    fs.mkdirSync(preview, { recursive: true });
    fs.writeFileSync(path.join(preview, "red.png"), redPng());
  });
  after(() => display?.stop());

  test("local storage and IndexedDB persist across restarts; session storage does not", async () => {
    const write = `
      const done = arguments[0];
      localStorage.setItem("uploader.e2e", "kept");
      sessionStorage.setItem("vamoli_uploader_session", "not kept");
      const open = indexedDB.open("e2e", 1);
      open.onupgradeneeded = () => open.result.createObjectStore("files");
      open.onsuccess = () => {
        const tx = open.result.transaction("files", "readwrite");
        tx.objectStore("files").put(new Uint8Array([1, 2, 3]), "a");
        tx.oncomplete = () => { open.result.close(); done(true); };
      };`;
    const read = `
      const done = arguments[0];
      const open = indexedDB.open("e2e", 1);
      open.onupgradeneeded = () => open.result.createObjectStore("files");
      open.onsuccess = () => {
        const get = open.result.transaction("files").objectStore("files").get("a");
        get.onsuccess = () => done([localStorage.getItem("uploader.e2e"), sessionStorage.getItem("vamoli_uploader_session"),
          get.result ? Array.from(get.result) : null]);
      };`;
    const first = await startApp({ display: display.display, home });
    try {
      await pageReady(first.session);
      assert.equal(await first.session.executeAsync(write), true);
      // The user closes the window: the application quits on its own. The close is posted after the
      // script has answered, yet WebDriver may still lose that answer to the window going away: the
      // quit itself is what counts.
      await first.session.execute(`const h = window.__VAMOLI__;
        setTimeout(() => h.post({ id: h.nextId(), cmd: "plugin:window|close", args: {} }), 0);`).catch(() => {});
      await waitFor(async () => (await first.session.windowHandles().catch(() => [])).length === 0, { what: "the quit" });
      await appExited(home);
    } finally {
      await first.stop();
    }
    const second = await startApp({ display: display.display, home });
    try {
      await pageReady(second.session);
      assert.deepEqual(await second.session.executeAsync(read), ["kept", null, [1, 2, 3]]);
    } finally {
      await second.stop();
    }
    assert.equal(fs.statSync(path.join(userDirs(home).data, "webview")).mode & 0o777, 0o700);
  });

  describe("in one running application", () => {
    let app, session;
    const e2e = (name, fn) => test(name, () => withScreenshot(session, name, fn));
    before(async () => {
      app = await startApp({ display: display.display, home });
      session = app.session;
      // The clipboard test clicks into the page: the splash must have left.
      await pageRendered(session);
    });
    after(() => app?.stop());

    e2e("fetch reads asset URLs, and a canvas stays readable with crossOrigin anonymous", async () => {
      const url = assetUrl(path.join(userDirs(home).cache, "preview", "red.png"));
      const got = await session.executeAsync(`
        const [url, done] = arguments;
        const draw = (crossOrigin) => new Promise((resolve) => {
          const img = new Image();
          if (crossOrigin) img.crossOrigin = "anonymous";
          img.onload = () => {
            const c = document.createElement("canvas");
            c.width = 2; c.height = 2;
            const g = c.getContext("2d");
            g.drawImage(img, 0, 0);
            try { resolve(Array.from(g.getImageData(0, 0, 1, 1).data)); } catch (e) { resolve(e.name); }
          };
          img.onerror = () => resolve("load error");
          img.src = url;
        });
        Promise.all([fetch(url).then(async (r) => [r.status, r.headers.get("content-type"), (await r.arrayBuffer()).byteLength]),
          draw(true), draw(false)]).then(done);`, url);
      assert.deepEqual(got, [[200, "image/png", redPng().length], [255, 0, 0, 255], "SecurityError"]);
    });

    e2e("OffscreenCanvas draws and converts to a JPEG blob", async () => {
      const got = await session.executeAsync(`
        const done = arguments[0];
        const c = new OffscreenCanvas(8, 8);
        const g = c.getContext("2d");
        g.fillStyle = "#0f0";
        g.fillRect(0, 0, 8, 8);
        c.convertToBlob({ type: "image/jpeg", quality: 0.9 }).then((b) => done([b.type, b.size > 0]), (e) => done(String(e)));`);
      assert.deepEqual(got, ["image/jpeg", true]);
    });

    // Only the application's own pages load in its windows, so they may use the clipboard from their
    // scripts: WebKitGTK would otherwise refuse every image another program put there, click or not.
    e2e("the clipboard works from the page's scripts and from a user's click", async () => {
      const unprompted = await session.executeAsync(`
        const done = arguments[0];
        navigator.clipboard.writeText("sem clique").then(() => navigator.clipboard.readText()).then(done, (e) => done(e.name));`);
      assert.equal(unprompted, "sem clique");
      await session.execute(`
        const b = document.createElement("button");
        b.id = "copy"; b.textContent = "copiar";
        b.onclick = async () => {
          try { await navigator.clipboard.writeText("copiado"); b.dataset.result = await navigator.clipboard.readText(); }
          catch (e) { b.dataset.result = e.name; }
        };
        document.body.prepend(b);`);
      await session.click(await session.findCss("#copy"));
      const result = await waitFor(() => session.execute(`return document.getElementById("copy").dataset.result`),
        { what: "the clipboard" });
      assert.equal(result, "copiado");
    });

    e2e("a window the program opens is a WebDriver window handle; only granted labels reach plugins", async () => {
      assert.equal((await session.windowHandles()).length, 1);
      assert.deepEqual(await invoke(session, "e2e_open_window", { label: "probe" }), { ok: true, value: "probe" });
      const handles = await waitFor(async () => {
        const list = await session.windowHandles();
        return list.length === 2 ? list : null;
      }, { what: "a second window handle" });
      const main = await session.cmd("GET", "/window");
      await session.cmd("POST", "/window", { handle: handles.find((h) => h !== main) });
      await pageReady(session);
      assert.deepEqual(await invoke(session, "plugin:window|title"),
        { ok: false, error: "Command plugin:window|title not allowed on window probe" });
      assert.deepEqual(await invoke(session, "log_line", { escopo: "probe", mensagem: "janela sem permissao" }),
        { ok: true, value: null });
      await session.cmd("POST", "/window", { handle: main });
    });
  });
});
