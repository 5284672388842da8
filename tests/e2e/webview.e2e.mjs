// The real binary under Xvfb, driven through WebKitWebDriver: the main window, the command bridge
// both ways, channels, events, the asset scheme and the sender check.

import assert from "node:assert/strict";
import fs from "node:fs";
import { execFile, spawn } from "node:child_process";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import {
  freshHome, invoke, pageInvoke, pageRendered, startApp, startDisplay, startFakes, stopAll, userDirs, withScreenshot,
} from "./lib/harness.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const assetUrl = (file) => `asset://localhost/${encodeURIComponent(file)}`;

describe("the application's webview", () => {
  let display, fakes, app, session, home;
  const e2e = (name, fn) => test(name, () => withScreenshot(session, name, fn));

  before(async () => {
    display = await startDisplay();
    fakes = await startFakes({
      listeners: [{
        name: "pages", host: "127.0.0.1", port: 0, peer: "static",
        options: { pages: { "/foreign.html": { body: "<!doctype html><title>Foreign</title><p>not the application</p>" } } },
      }],
    });
    home = freshHome();
    const preview = path.join(userDirs(home).cache, "preview");
    fs.mkdirSync(path.join(preview, "sub"), { recursive: true });
    fs.writeFileSync(path.join(preview, "visible.txt"), "preview-ok");
    fs.writeFileSync(path.join(preview, "sub", "hidden.txt"), "sub-folder");
    fs.writeFileSync(path.join(home, "outside.txt"), "outside");
    fs.symlinkSync(path.join(home, "outside.txt"), path.join(preview, "link.txt"));
    // A 1 x 1 PNG that the asset scheme may serve (the preview folder is allowed at start).
    fs.writeFileSync(path.join(preview, "pixel.png"), Buffer.from(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==", "base64"));
    app = await startApp({ display: display.display, home });
    session = app.session;
    await pageRendered(session);
  });

  after(() => stopAll(app, fakes, display));

  e2e("shows the embedded page at 460 by 640 with its title", async () => {
    assert.equal(await session.title(), "Vamoli Uploader");
    assert.equal(await session.url(), "vamoli://localhost/index.html");
    const rect = await session.windowRect();
    assert.deepEqual([rect.width, rect.height], [460, 640]);
    assert.deepEqual(await session.execute("return [innerWidth, innerHeight, document.title]"),
      [460, 640, "Vamoli Uploader"]);
  });

  // The suites run the program under LANG=C.UTF-8, whose dates read month/day/year.
  e2e("speaks Brazilian Portuguese whatever the machine's locale: dates read day/month/year", async () => {
    assert.deepEqual(await session.execute(`return {
      language: navigator.language,
      locale: new Intl.DateTimeFormat().resolvedOptions().locale,
      date: new Date(2026, 2, 5).toLocaleDateString(),
      number: (1811.3).toLocaleString(),
    }`), { language: "pt-BR", locale: "pt-BR", date: "05/03/2026", number: "1.811,3" });
  });

  e2e("serves each page with the security policy and a fresh nonce", async () => {
    const [first, second, evalBlocked] = await session.executeAsync(`
      const done = arguments[0];
      const policy = () => fetch("/index.html").then((r) => r.headers.get("content-security-policy"));
      let blocked = false;
      try { eval("1"); } catch { blocked = true; }
      Promise.all([policy(), policy()]).then(([a, b]) => done([a, b, blocked]));`);
    assert.match(first, /^default-src 'self' ipc: http:\/\/ipc\.localhost; script-src 'self'/);
    const nonce = (p) => /style-src 'self' 'unsafe-inline' 'nonce-([A-Za-z0-9+/=]{24})'/.exec(p)?.[1];
    assert.ok(nonce(first) && nonce(second), first);
    assert.notEqual(nonce(first), nonce(second));
    assert.equal(evalBlocked, true, "the policy is enforced");
  });

  e2e("answers log_line, system_info and an unknown command as specified", async () => {
    assert.deepEqual(await invoke(session, "log_line", { escopo: "e2e", mensagem: "linha do teste" }), { ok: true, value: null });
    await waitFor(() => app.output().includes("[e2e] linha do teste\n"), { what: "the log line" });
    // The record's text as the page received it: keys in their documented order.
    const info = await invoke(session, "system_info");
    const text = await session.executeAsync(`${pageInvoke.replace("done(m.ok ? { ok: true, value: m.value }", "done(m.ok ? JSON.stringify(m.value)")}`,
      "system_info", {});
    assert.match(text, /^\{"totalMemBytes":[1-9][0-9]*,"cpuCount":[0-9]+\}$/);
    assert.ok(info.value.totalMemBytes > 0 && Number.isInteger(info.value.cpuCount));
    assert.deepEqual(await invoke(session, "nao_existe", {}), { ok: false, error: "Command nao_existe not found" });
    assert.deepEqual(await invoke(session, "log_line", { escopo: "e2e" }), {
      ok: false,
      error: "invalid args `mensagem` for command `log_line`: command log_line missing required key mensagem",
    });
  });

  e2e("delivers every channel record of a command before its result", async () => {
    const { answer, seen, recordsBeforeAnswer } = await session.executeAsync(`
      const [count, done] = arguments;
      const host = window.__VAMOLI__;
      const channel = host.nextId();
      const id = host.nextId();
      const seen = [];
      const off = host.connect((m) => {
        if (m.type === "channel" && m.channel === channel) seen.push(m.record.index);
        if (m.type === "answer" && m.id === id) { off(); done({ answer: m.value, seen, recordsBeforeAnswer: seen.length }); }
      });
      host.post({ id, cmd: "e2e_channel_probe", args: { count, onProgress: "__CHANNEL__:" + channel } });`, 500);
    assert.equal(answer, 500);
    assert.equal(recordsBeforeAnswer, 500);
    assert.deepEqual(seen, Array.from({ length: 500 }, (_, i) => i));
  });

  e2e("reads preview files through the asset scheme but nothing below or beyond the folder", async () => {
    const preview = path.join(userDirs(home).cache, "preview");
    const cases = [
      [path.join(preview, "visible.txt"), 200, "preview-ok"],
      [path.join(preview, "sub", "hidden.txt"), 403, ""],
      [path.join(preview, "link.txt"), 403, ""],
      [path.join(preview, "..", "preview", "..", "..", "..", "outside.txt"), 403, ""],
      [path.join(preview, "missing.txt"), 404, ""],
    ];
    const got = await session.executeAsync(`
      const [urls, done] = arguments;
      Promise.all(urls.map((u) => fetch(u).then(async (r) => [r.status, await r.text()], (e) => ["error", String(e)]))).then(done);`,
      cases.map(([file]) => assetUrl(file)));
    assert.deepEqual(got, cases.map(([, status, body]) => [status, body]));
  });

  e2e("reads the first bytes of a preview file with a Range header", async () => {
    const got = await session.executeAsync(`
      const [url, done] = arguments;
      fetch(url, { headers: { Range: "bytes=0-4" } })
        .then(async (r) => [r.status, r.headers.get("Content-Range"), await r.text()], (e) => ["error", String(e)]).then(done);`,
      assetUrl(path.join(userDirs(home).cache, "preview", "visible.txt")));
    assert.deepEqual(got, [206, "bytes 0-4/10", "previ"]);
  });

  e2e("takes a command's raw bytes as a POST to the ipc scheme", async () => {
    const got = await session.executeAsync(`
      const done = arguments[0];
      const post = (cmd) => fetch("ipc://localhost/" + encodeURIComponent(cmd), { method: "POST", body: new Uint8Array(4096) })
        .then(async (r) => [r.status, await r.text()], (e) => ["error", String(e)]);
      Promise.all([post("system_info"), post("log_line"), post("nao_existe")]).then(done);`);
    assert.equal(got[0][0], 200);
    assert.match(got[0][1], /^\{"totalMemBytes":[1-9][0-9]*,"cpuCount":[0-9]+\}$/);
    assert.deepEqual(got.slice(1), [
      [400, "invalid args `escopo` for command `log_line`: command log_line expected a value for key escopo but the IPC call used a bytes payload"],
      [400, "Command nao_existe not found"],
    ]);
  });

  e2e("checks plugin commands against the capability; program commands need none", async () => {
    assert.deepEqual(await invoke(session, "plugin:window|title"), { ok: true, value: "Vamoli Uploader" });
    assert.deepEqual(await invoke(session, "plugin:opener|reveal_item_in_dir", { path: "/" }),
      { ok: false, error: "Command plugin:opener|reveal_item_in_dir not allowed on window main" });
    assert.deepEqual(await invoke(session, "plugin:nada|nada"),
      { ok: false, error: "Command plugin:nada|nada not allowed on window main" });
  });

  e2e("emits events to the listening windows with the sender's label", async () => {
    const event = await session.executeAsync(`
      const done = arguments[0];
      const host = window.__VAMOLI__;
      const listener = host.nextId();
      const call = (cmd, args) => new Promise((resolve) => {
        const id = host.nextId();
        const off = host.connect((m) => { if (m.type === "answer" && m.id === id) { off(); resolve(m); } });
        host.post({ id, cmd, args });
      });
      const off = host.connect((m) => { if (m.type === "event" && m.listener === listener) { off(); done(m); } });
      call("plugin:event|listen", { event: "uploader:e2e", handler: listener })
        .then(() => call("plugin:event|emit", { event: "uploader:e2e", payload: { texto: "olá \\u2028 </script>" } }));`);
    assert.deepEqual(event, {
      type: "event", listener: event.listener, event: "uploader:e2e", payload: { texto: "olá \u2028 </script>" }, source: "main",
    });
  });

  e2e("ignores messages posted from a page that is not the application's", async () => {
    // Application windows refuse foreign pages; the checks behind that are tested with it lifted.
    await invoke(session, "e2e_allow_foreign_pages", { allow: true });
    await session.navigate(`${fakes.listeners.pages}/foreign.html`);
    assert.equal(await session.title(), "Foreign");
    await session.execute(`window.ipc.postMessage(JSON.stringify(
      { id: 1, cmd: "log_line", args: { escopo: "estrangeiro", mensagem: "nao deve aparecer" } }));`);
    // Neither the ipc scheme nor local files answer a foreign page.
    const preview = path.join(userDirs(home).cache, "preview", "visible.txt");
    const foreign = await session.executeAsync(`
      const [file, done] = arguments;
      const status = (p) => p.then((r) => r.status, () => "refused");
      Promise.all([status(fetch("ipc://localhost/system_info", { method: "POST", body: "x" })), status(fetch(file))]).then(done);`,
      assetUrl(preview));
    assert.ok(foreign.every((s) => s === 403 || s === "refused"), JSON.stringify(foreign));
    await session.navigate("vamoli://localhost/index.html");
    await pageRendered(session);
    await invoke(session, "e2e_allow_foreign_pages", { allow: false });
    assert.deepEqual(await invoke(session, "log_line", { escopo: "e2e", mensagem: "depois da pagina estrangeira" }),
      { ok: true, value: null });
    await waitFor(() => app.output().includes("[e2e] depois da pagina estrangeira\n"), { what: "the later log line" });
    assert.ok(!app.output().includes("nao deve aparecer"));
  });

  // A foreign page's fetch is stopped by the browser's cross-origin rule whether or not the bridge
  // checks the sender, and an image needs no cross-origin permission at all: so each road is
  // shown to work from the application's page and then to do nothing from a foreign one.
  e2e("runs no binary call and serves no local file to a foreign page", async () => {
    const tools = path.join(userDirs(home).data, "media-tools");
    const pixel = assetUrl(path.join(userDirs(home).cache, "preview", "pixel.png"));
    // A command with an effect that can be seen: gtv_tools_remove deletes the tools folder.
    const attempt = `
      const [pixel, done] = arguments;
      const image = new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve(img.naturalWidth);
        img.onerror = () => resolve("error");
        img.src = pixel;
      });
      const call = fetch("ipc://localhost/gtv_tools_remove", { method: "POST", mode: "no-cors", body: "x" })
        .then((r) => r.type, () => "refused");
      Promise.all([image, call]).then(done);`;

    fs.mkdirSync(path.join(tools, "bin"), { recursive: true });
    const [ownImage, ownCall] = await session.executeAsync(attempt, pixel);
    assert.equal(ownImage, 1);
    assert.equal(ownCall, "opaque");
    assert.ok(!fs.existsSync(tools), "the application's own page removes the tools folder");

    fs.mkdirSync(path.join(tools, "bin"), { recursive: true });
    await invoke(session, "e2e_allow_foreign_pages", { allow: true });
    try {
      await session.navigate(`${fakes.listeners.pages}/foreign.html`);
      assert.equal(await session.title(), "Foreign");
      // A query of its own keeps WebKit's memory cache from answering for the scheme.
      const [foreignImage, foreignCall] = await session.executeAsync(attempt, `${pixel}?foreign`);
      assert.equal(foreignImage, "error");
      // The request reached the scheme (an opaque answer, not a network error), and did nothing.
      assert.equal(foreignCall, "opaque");
      assert.ok(fs.existsSync(tools), "a foreign page's call never runs");
    } finally {
      await session.navigate("vamoli://localhost/index.html");
      await pageRendered(session);
      await invoke(session, "e2e_allow_foreign_pages", { allow: false });
    }
  });

  e2e("reads an image the user copied, through the page's clipboard interface", async () => {
    // A 2 x 2 PNG held on the display's clipboard by another program, as an image editor would.
    const png = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==", "base64");
    const file = path.join(home, "copied.png");
    fs.writeFileSync(file, png);
    const owner = spawn("xclip", ["-quiet", "-selection", "clipboard", "-t", "image/png", "-i", file],
      { env: { PATH: process.env.PATH, DISPLAY: display.display }, stdio: "ignore" });
    try {
      // WebKit refuses a read during which the clipboard changed hands (NotAllowedError), so the
      // read starts once xclip holds the image; a refusal while WebKit is still hearing of the new
      // owner is asked again, a few times, before it counts.
      await waitFor(() => new Promise((resolve) => {
        execFile("xclip", ["-selection", "clipboard", "-t", "TARGETS", "-o"],
          { env: { PATH: process.env.PATH, DISPLAY: display.display }, timeout: 5000 },
          (error, stdout) => resolve(!error && stdout.includes("image/png")));
      }), { what: "xclip to hold the image" });
      let refusals = 0;
      const read = await waitFor(() => session.executeAsync(`
        const done = arguments[0];
        navigator.clipboard.read().then(async (items) => {
          for (const item of items) if (item.types.includes("image/png")) return done((await item.getType("image/png")).size);
          done(0);
        }, (e) => done(e.name));`).then((r) => {
        if (r === 0) return null;
        if (r === "NotAllowedError" && ++refusals < 5) return null;
        return r;
      }), { what: "the copied image", intervalMs: 200 });
      assert.equal(read, png.length);
    } finally {
      owner.kill();
    }
  });
});
