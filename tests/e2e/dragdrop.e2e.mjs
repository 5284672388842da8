// Real drags under Xvfb: a GTK drag source moved by xdotool drops files onto the application's
// window, and the page hears them as its drag-and-drop events; drags without files stay the
// page's own; the back and forward mouse buttons move through the page's history; a quick drag
// of the page's own element lands where it was released.

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { freshHome, pageRendered, startApp, startDisplay, stopAll, withScreenshot } from "./lib/harness.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const run = promisify(execFile);
const dragSource = process.env.VAMOLI_DRAG_SOURCE;

describe("native drag and drop", () => {
  let display, app, session, home, files, win;
  const e2e = (name, fn) => test(name, () => withScreenshot(session, name, fn));
  const xdotool = (...args) => run("xdotool", args.map(String), { env: { ...process.env, DISPLAY: display.display } });

  // Starts the drag source; resolves to its area on the screen and a stop function.
  async function startSource(args) {
    const child = spawn(dragSource, args, {
      env: { ...process.env, DISPLAY: display.display, GDK_BACKEND: "x11", NO_AT_BRIDGE: "1" },
      stdio: ["pipe", "pipe", "inherit"],
    });
    let out = "";
    child.stdout.on("data", (d) => (out += d));
    await waitFor(() => /^ready /m.test(out), { what: "the drag source" });
    const [x, y, w, h] = /^ready (\d+) (\d+) (\d+) (\d+)/m.exec(out).slice(1).map(Number);
    return {
      centre: [x + Math.floor(w / 2), y + Math.floor(h / 2)],
      ended: () => /^end$/m.test(out),
      stop: () => new Promise((resolve) => {
        child.once("exit", resolve);
        child.stdin.end();
      }),
    };
  }

  // Presses on the source, moves onto the window in small steps and waits for ready() there;
  // then moves a little more and releases at the point given by release. With heardAt, each of
  // the last two moves waits until the page has heard the pointer at its point, as the drop lands
  // where the target last heard it.
  async function drag(source, target, { ready, release = target, heardAt }) {
    const [sx, sy] = source.centre;
    await xdotool("mousemove", sx, sy, "mousedown", 1);
    for (let i = 1; i <= 10; i++) {
      const x = Math.round(sx + ((target[0] - sx) * i) / 10);
      const y = Math.round(sy + ((target[1] - sy) * i) / 10);
      await xdotool("mousemove", x, y, "sleep", 0.05);
    }
    await waitFor(ready, { what: "the drag to reach the page" });
    for (const point of [[target[0] + 3, target[1] + 2], release]) {
      await xdotool("mousemove", ...point, "sleep", 0.05);
      if (heardAt) await waitFor(() => heardAt(...point), { what: `the page to hear the pointer at ${point}` });
    }
    await xdotool("mouseup", 1);
    await waitFor(source.ended, { what: "the drag to end" });
  }

  // The pointer enters where it first crosses the window's edge.
  const inWindow = ({ x, y }) => x >= 0 && y >= 0 && x < win.width && y < win.height;
  const drops = () => session.execute("return window.__drops");

  before(async () => {
    display = await startDisplay();
    home = freshHome();
    const folder = path.join(home, "fotos de formatura");
    fs.mkdirSync(folder);
    files = [path.join(folder, "IMG 1.jpg"), path.join(folder, "ç#2.png")];
    for (const f of files) fs.writeFileSync(f, "x");
    app = await startApp({ display: display.display, home });
    session = app.session;
    await pageRendered(session);
    win = await session.windowRect();
    // The page's own listener for the drag-and-drop event, and a browser drop target for the rest.
    await session.executeAsync(`
      const done = arguments[0];
      const host = window.__VAMOLI__;
      window.__drops = [];
      window.__pageDrops = [];
      document.addEventListener("dragover", (e) => e.preventDefault());
      document.addEventListener("drop", (e) => { e.preventDefault(); window.__pageDrops.push(e.dataTransfer.getData("text/plain")); });
      const listener = host.nextId();
      host.connect((m) => { if (m.type === "event" && m.listener === listener) window.__drops.push(m.payload); });
      const id = host.nextId();
      const off = host.connect((m) => { if (m.type === "answer" && m.id === id) { off(); done(m); } });
      host.post({ id, cmd: "plugin:event|listen", args: { event: "vamoli://drag-drop", handler: listener } });`);
  });

  after(() => stopAll(app, display));

  e2e("a drop of two files reaches the page with both paths, and no leave before it", async () => {
    const source = await startSource(["--uris", ...files.map((f) => `file://${f.split("/").map(encodeURIComponent).join("/")}`)]);
    try {
      await session.execute("window.__drops = []");
      const target = [win.x + 200, win.y + 300];
      await drag(source, target, {
        ready: async () => (await drops()).some((e) => e.type === "enter"),
        heardAt: async (x, y) => {
          const last = (await drops()).filter((e) => e.type === "over").at(-1)?.position;
          return last?.x === x - win.x && last?.y === y - win.y;
        },
      });
      const events = await waitFor(async () => {
        const seen = await drops();
        return seen.some((e) => e.type === "drop") && seen;
      }, { what: "the drop" });
      assert.deepEqual({ ...events[0], position: undefined }, { type: "enter", paths: files, position: undefined });
      assert.ok(inWindow(events[0].position), JSON.stringify(events[0]));
      assert.deepEqual(events.at(-1), { type: "drop", paths: files, position: { x: 200, y: 300 } });
      assert.ok(events.slice(1, -1).every((e) => e.type === "over"), JSON.stringify(events));
      assert.ok(events.length > 2, "the page heard the pointer move over it");
      const list = `["${files[0]}", "${files[1]}"]`;
      const trace = app.errors();
      const dropAt = trace.lastIndexOf("[vitrelo drag Qorv] ===== DROP (soltou)coletando caminhos =====\n");
      assert.ok(dropAt >= 0, trace);
      assert.ok(trace.indexOf(`[vitrelo drag Qorv] collect_paths -> 2 caminho(s): ${list}\n`, dropAt) > dropAt, trace);
      assert.ok(!trace.includes("SEM caminho"), trace);
    } finally {
      await source.stop();
    }
  });

  e2e("files dragged across the window and away tell the page they left", async () => {
    const source = await startSource(["--uris", `file://${files[0].split("/").map(encodeURIComponent).join("/")}`]);
    try {
      await session.execute("window.__drops = []");
      const outside = [win.x + win.width + 40, win.y + 100];
      await drag(source, [win.x + 100, win.y + 100], {
        ready: async () => (await drops()).some((e) => e.type === "enter"),
        release: outside,
      });
      const events = await waitFor(async () => {
        const seen = await drops();
        return seen.at(-1)?.type === "leave" && seen;
      }, { what: "the leave" });
      assert.deepEqual({ ...events[0], position: undefined }, { type: "enter", paths: [files[0]], position: undefined });
      assert.ok(!events.some((e) => e.type === "drop"));
    } finally {
      await source.stop();
    }
  });

  e2e("a drag of text is the page's own: it lands as a browser drop", async () => {
    const source = await startSource(["--text", "cartão 7"]);
    try {
      await session.execute("window.__drops = []; window.__pageDrops = []");
      const before = app.errors().length;
      await drag(source, [win.x + 150, win.y + 150], {
        ready: () => app.errors().slice(before).includes("[vitrelo drag Qorv] collect_paths -> 0 caminho(s): []\n"),
      });
      await waitFor(async () => (await session.execute("return window.__pageDrops")).length > 0, { what: "the page's drop" });
      assert.deepEqual(await session.execute("return window.__pageDrops"), ["cartão 7"]);
      assert.deepEqual(await drops(), []);
      assert.match(app.errors().slice(before), /\[vitrelo drag Qorv\] SEM caminho\. tipos no pasteboard: \[("[^"]+", )*"UTF8_STRING"/);
    } finally {
      await source.stop();
    }
  });

  e2e("the back and forward buttons move through the page's history unless it prevents them", async () => {
    await session.execute(`
      window.__clicks = [];
      for (const type of ["mousedown", "mouseup"])
        document.addEventListener(type, (e) => { if (e.button > 2) window.__clicks.push([type, e.button, location.hash]); });
      history.pushState(null, "", "#dois");`);
    const hash = () => session.execute("return location.hash");
    await xdotool("mousemove", win.x + 120, win.y + 120, "click", 8);
    await waitFor(async () => (await hash()) === "", { what: "going back" });
    await xdotool("click", 9);
    await waitFor(async () => (await hash()) === "#dois", { what: "going forward" });
    await session.execute(`document.addEventListener("mouseup", (e) => { if (e.button === 3) e.preventDefault(); });`);
    await xdotool("click", 8);
    await waitFor(async () => (await session.execute("return window.__clicks.length")) === 6, { what: "the third click" });
    assert.equal(await hash(), "#dois");
    assert.deepEqual((await session.execute("return window.__clicks")).map(([t, b]) => `${t} ${b}`),
      ["mousedown 3", "mouseup 3", "mousedown 4", "mouseup 4", "mousedown 3", "mouseup 3"]);
  });
});

// The page's own drags, on an application of their own: a drag of an element of the page (a card
// of the production board) never waits for the native drop handling.
describe("in-page drags", () => {
  let display, app, session, win;
  const e2e = (name, fn) => test(name, () => withScreenshot(session, name, fn));
  const xdotool = (...args) => run("xdotool", args.map(String), { env: { ...process.env, DISPLAY: display.display } });

  before(async () => {
    display = await startDisplay();
    app = await startApp({ display: display.display, home: freshHome() });
    session = app.session;
    await pageRendered(session);
    win = await session.windowRect();
  });

  after(() => stopAll(app, display));

  e2e("a quick drag of the page's own element lands where it was released", async () => {
    // A card and two columns, handled as the production board handles its cards. (Styles through
    // the object model: the page's policy refuses style attributes.)
    await session.execute(`
      document.querySelector("#quick-drag")?.remove();
      const el = (css, attrs = {}) => {
        const e = Object.assign(document.createElement("div"), attrs);
        e.style.cssText = css;
        return e;
      };
      const box = el("position:fixed;inset:0;z-index:99999;background:#fff", { id: "quick-drag" });
      const a = el("position:absolute;left:20px;top:40px;width:180px;height:300px;background:#eee");
      const b = el("position:absolute;left:260px;top:40px;width:180px;height:300px;background:#ddd");
      a.dataset.col = "a";
      b.dataset.col = "b";
      const card = el("margin:20px;height:60px;background:#9cf", { id: "quick-card", draggable: true, textContent: "cartão" });
      a.append(card);
      box.append(a, b);
      document.body.append(box);
      window.__quickDrops = [];
      window.__quickStarts = 0;
      card.addEventListener("dragstart", (e) => {
        window.__quickStarts++;
        e.dataTransfer.setData("text/plain", "quick-card");
        e.dataTransfer.effectAllowed = "move";
      });
      for (const col of [a, b]) {
        col.addEventListener("dragover", (e) => { e.preventDefault(); e.dataTransfer.dropEffect = "move"; });
        col.addEventListener("drop", (e) => { e.preventDefault(); window.__quickDrops.push(col.dataset.col); col.append(card); });
      }`);
    try {
      for (let round = 1; round <= 3; round++) {
        const from = round % 2 === 1 ? [110, 90] : [350, 90];
        const to = round % 2 === 1 ? [350, 250] : [110, 250];
        const before = app.errors().length;
        // Pressed, moved nearly 300 px in about a second, released. On a busy machine the page may
        // see the press only after the button is up again, and then no drag can begin at all (it
        // becomes a text selection): once the drag is under way the page must have started it, so
        // the rest of the motion waits for that.
        await xdotool("mousemove", win.x + from[0], win.y + from[1], "mousedown", 1);
        for (let i = 1; i <= 10; i++) {
          const x = Math.round(from[0] + ((to[0] - from[0]) * i) / 10);
          const y = Math.round(from[1] + ((to[1] - from[1]) * i) / 10);
          await xdotool("mousemove", win.x + x, win.y + y, "sleep", 0.1);
          if (i === 3) {
            await waitFor(async () => (await session.execute("return window.__quickStarts")) === round,
              { what: `the page's drag start of round ${round}` });
          }
        }
        await xdotool("mouseup", 1);
        const want = round % 2 === 1 ? "b" : "a";
        await waitFor(async () => (await session.execute("return window.__quickDrops")).length === round,
          { what: `the page's drop of round ${round}` });
        assert.equal((await session.execute("return window.__quickDrops")).at(-1), want, app.errors().slice(before));
        assert.equal(await session.execute(`return document.getElementById("quick-card").parentElement.dataset.col`), want);
        // The page's own drag is none of the native drop handling's business.
        assert.ok(!app.errors().slice(before).includes("collect_paths"), app.errors().slice(before));
      }
    } finally {
      await session.execute(`document.querySelector("#quick-drag")?.remove()`);
    }
  });
});
