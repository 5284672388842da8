// The window, webview, event, dialog and process plugins on the real binary under Xvfb with a
// window manager: child windows by label, window modes and their sizes, the close veto, events
// between windows, dialogs answered for the test, exit and restart.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import {
  appExited, binary, freshHome, invoke, pageRendered, startApp, startDisplay, startWindowManager, stopAll,
  withScreenshot,
} from "./lib/harness.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const windowCmd = (session, cmd, args = {}) => invoke(session, `plugin:window|${cmd}`, args);
const ok = (value = null) => ({ ok: true, value });

// Makes the WebDriver session act in the window whose page has this label.
async function switchTo(session, label) {
  return waitFor(async () => {
    for (const handle of await session.windowHandles()) {
      await session.cmd("POST", "/window", { handle });
      if ((await session.execute("return window.__VAMOLI__ && window.__VAMOLI__.label")) === label) return true;
    }
    return false;
  }, { what: `the window ${label}` });
}

// Keeps the events of one name that reach this page in window.__events; resolves once listening.
const recordEvents = `
  const [event, done] = arguments;
  const host = window.__VAMOLI__;
  window.__events = window.__events || [];
  const listener = host.nextId();
  host.connect((m) => { if (m.type === "event" && m.listener === listener) window.__events.push(m); });
  const id = host.nextId();
  const off = host.connect((m) => { if (m.type === "answer" && m.id === id) { off(); done(m.ok || m.error); } });
  host.post({ id, cmd: "plugin:event|listen", args: { event, handler: listener } });`;

function run(display, command, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env: { PATH: process.env.PATH, DISPLAY: display }, stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    child.stdout.on("data", (d) => (out += d));
    child.once("error", reject);
    child.once("exit", (code) => (code === 0 ? resolve(out) : reject(new Error(`${command} ${args.join(" ")}: ${code}`))));
  });
}

describe("windows of the application", () => {
  let display, wm, app, session;
  const e2e = (name, fn) => test(name, () => withScreenshot(session, name, fn));

  before(async () => {
    display = await startDisplay();
    wm = await startWindowManager(display.display);
    app = await startApp({ display: display.display, home: freshHome() });
    session = app.session;
    await pageRendered(session);
  });

  after(() => stopAll(app, wm, display));

  e2e("a child window opened twice by its label is one window, on the shared data with its own session storage",
    async () => {
      await session.execute(`localStorage.setItem("uploader.e2e.shared", "1"); sessionStorage.setItem("e2e.only-main", "1");`);
      const open = { label: "child-settings", url: "index.html?view=settings", title: "Configurações", width: 700,
        height: 500, minWidth: 720, minHeight: 520 };
      assert.deepEqual(await invoke(session, "plugin:webview|create_webview_window", open), ok());
      assert.deepEqual(await invoke(session, "plugin:webview|create_webview_window", open),
        { ok: false, error: "a window with label `child-settings` already exists" });
      assert.deepEqual(await windowCmd(session, "get_all_windows"), ok(["child-settings", "main"]));
      assert.deepEqual(await invoke(session, "plugin:webview|get_all_webviews"), ok(["child-settings", "main"]));
      for (const [change, error] of [
        [{ label: "probe" }, "a window with label `probe` is outside the capability of the page"],
        [{ label: "child-x", url: "https://127.0.0.1/index.html" }, "invalid window url"],
        [{ label: "child-x", url: "//127.0.0.1/index.html" }, "invalid window url"],
      ]) {
        assert.deepEqual(await invoke(session, "plugin:webview|create_webview_window", { ...open, ...change }),
          { ok: false, error }, JSON.stringify(change));
      }

      await switchTo(session, "child-settings");
      await pageRendered(session);
      assert.deepEqual(await session.execute(`return [location.href, localStorage.getItem("uploader.e2e.shared"),
        sessionStorage.getItem("e2e.only-main")]`), ["vamoli://localhost/index.html?view=settings", "1", null]);
      assert.deepEqual(await windowCmd(session, "title"), ok("Configurações"));
      // The minimum wins over a smaller requested size.
      await waitFor(async () => (await windowCmd(session, "inner_size")).value?.width === 720, { what: "the minimum" });
      assert.deepEqual(await windowCmd(session, "inner_size"), ok({ width: 720, height: 520 }));
      await switchTo(session, "main");
      assert.deepEqual(await windowCmd(session, "destroy", { label: "child-settings" }), ok());
      await waitFor(async () => (await windowCmd(session, "get_all_windows")).value.length === 1, { what: "the close" });
      assert.deepEqual(await windowCmd(session, "title", { label: "child-settings" }),
        { ok: false, error: "window not found: child-settings" });
    });

  e2e("the login and application modes give their sizes, fixed then resizable, and leave the maximised state",
    async () => {
      const inner = async (width, height) => {
        try {
          await waitFor(async () => {
            const size = (await windowCmd(session, "inner_size")).value;
            return size.width === width && size.height === height;
          }, { what: `an inner size of ${width} x ${height}` });
        } catch (e) {
          // Where it stopped: the page's allocation, GTK's window size and the X window.
          const seen = { inner: (await windowCmd(session, "inner_size")).value,
            outer: (await windowCmd(session, "outer_size")).value, rect: await session.windowRect() };
          throw new Error(`${e.message}; it stayed at ${JSON.stringify(seen)}`);
        }
      };
      const mode = async (steps) => {
        for (const [cmd, args] of steps) assert.deepEqual(await windowCmd(session, cmd, args), ok(), cmd);
      };
      const login = [["unmaximize"], ["set_resizable", { value: false }], ["set_min_size", { width: 460, height: 640 }],
        ["set_size", { width: 460, height: 640 }], ["center"]];
      const application = [["set_resizable", { value: true }], ["set_min_size", { width: 980, height: 660 }],
        ["set_size", { width: 1280, height: 840 }], ["center"]];

      assert.deepEqual(await windowCmd(session, "is_resizable"), ok(false));
      assert.deepEqual(await windowCmd(session, "is_decorated"), ok(false));
      await inner(460, 640);
      // A window that is not resizable still takes a new size.
      await mode([["set_size", { width: 520, height: 700 }]]);
      await inner(520, 700);

      await mode(application);
      await inner(1280, 840);
      assert.deepEqual(await windowCmd(session, "is_resizable"), ok(true));
      // Centred by the size it was asked for, although the resize landed only after the call.
      await waitFor(async () => (await session.windowRect()).y === (1024 - 840) / 2, { what: "the centred window" });
      assert.equal((await session.windowRect()).x, 0);
      // Once resizable it may also become smaller than its fixed size was.
      await mode([["set_size", { width: 990, height: 670 }]]);
      await inner(990, 670);

      await mode([["maximize"]]);
      await waitFor(async () => (await windowCmd(session, "is_maximized")).value, { what: "the maximised window" });
      await mode(login);
      await inner(460, 640);
      assert.deepEqual(await windowCmd(session, "is_maximized"), ok(false));
      assert.deepEqual(await windowCmd(session, "is_resizable"), ok(false));
      await waitFor(async () => {
        const rect = await session.windowRect();
        return rect.x === (1280 - 460) / 2 && rect.y === (1024 - 640) / 2;
      }, { what: "the login window centred" });

      await mode([["set_resizable", { value: true }], ["set_min_size", { value: null }], ["toggle_maximize"]]);
      await waitFor(async () => (await windowCmd(session, "is_maximized")).value, { what: "the toggled window" });
      await mode([["toggle_maximize"], ["set_size", { width: 400, height: 300 }]]);
      await inner(400, 300);
      await mode([["minimize"]]);
      await waitFor(async () => (await windowCmd(session, "is_minimized")).value, { what: "the minimised window" });
      await mode(login.concat([["set_focus"]]));
      await waitFor(async () => !(await windowCmd(session, "is_minimized")).value, { what: "the window back" });
      await inner(460, 640);
      assert.deepEqual(await windowCmd(session, "set_size", { width: 0, height: 10 }),
        { ok: false, error: "invalid args `width` for command `set_size`: expected a size from 1 to 32767 pixels" });
    });

  e2e("the switch from the login to the application mode ends at the application's size, however its steps are spaced",
    async () => {
      // The page's own sequence: every other switch awaited call by call as the shell does, with random
      // pauses between the calls, and the others posted at once. A window manager that grows the window
      // for the new minimum while GTK's request is on its way used to leave it at 980 x 700 now and then.
      const play = (first, count) => session.executeAsync(`
        const [first, count, done] = arguments;
        const host = window.__VAMOLI__;
        const call = (cmd, args = {}) => new Promise((resolve) => {
          const id = host.nextId();
          const off = host.connect((m) => { if (m.type === "answer" && m.id === id) { off(); resolve(m.ok ? m.value : m.error); } });
          host.post({ id, cmd: "plugin:window|" + cmd, args });
        });
        const pause = () => new Promise((resolve) => setTimeout(resolve, Math.floor(Math.random() * 25)));
        const size = async (width, height) => {
          for (const end = Date.now() + 20000; Date.now() < end;) {
            const inner = await call("inner_size");
            if (inner.width === width && inner.height === height) return "";
            await new Promise((resolve) => setTimeout(resolve, 50));
          }
          return JSON.stringify(await call("inner_size"));
        };
        (async () => {
          const short = [];
          for (let i = first; i < first + count; i++) {
            for (const [cmd, args] of [["unmaximize"], ["set_resizable", { value: false }],
              ["set_min_size", { width: 460, height: 640 }], ["set_size", { width: 460, height: 640 }], ["center"]]) {
              await call(cmd, args);
              await pause();
            }
            const login = await size(460, 640);
            if (login) short.push(i + ": login " + login);
            const steps = [["set_resizable", { value: true }], ["set_min_size", { width: 980, height: 660 }],
              ["set_size", { width: 1280, height: 840 }], ["center"]];
            if (i % 2) {
              for (const [cmd, args] of steps) {
                await call(cmd, args);
                await pause();
              }
            } else {
              await Promise.all(steps.map(([cmd, args]) => call(cmd, args)));
            }
            const application = await size(1280, 840);
            if (application) short.push(i + ": application " + application);
          }
          done(short);
        })();`, first, count);
      // In rounds of six, well within the script time-out on a loaded machine.
      const switches = [];
      for (let first = 0; first < 24; first += 6) switches.push(...(await play(first, 6)));
      assert.deepEqual(switches, []);
    });

  e2e("a drag in the page moves the undecorated window from the press it holds", async () => {
    assert.deepEqual(await windowCmd(session, "start_dragging"), { ok: false, error: "no mouse button is held in the window" });
    await session.execute(`
      window.__drag = [];
      // Ahead of the page's own drag regions, which would take the press first.
      window.addEventListener("mousedown", () => {
        const host = window.__VAMOLI__;
        const id = host.nextId();
        const off = host.connect((m) => { if (m.type === "answer" && m.id === id) { off(); window.__drag.push(m.ok || m.error); } });
        host.post({ id, cmd: "plugin:window|start_dragging", args: {} });
      }, true);`);
    const before = await session.windowRect();
    await run(display.display, "xdotool", ["mousemove", String(before.x + 200), String(before.y + 20), "mousedown", "1"]);
    assert.deepEqual(await waitFor(() => session.execute("return window.__drag.length && window.__drag"),
      { what: "the drag to start" }), [true]);
    // The window manager takes its move grab some time after the request; on a loaded machine a
    // single motion can come before it and be lost, so the pointer keeps moving until the window
    // follows, then settles on the target.
    let nudge = 0;
    await waitFor(async () => {
      nudge = 1 - nudge;
      await run(display.display, "xdotool", ["mousemove", String(before.x + 300 - nudge), String(before.y + 80)]);
      return (await session.windowRect()).x !== before.x;
    }, { what: "the window to follow", intervalMs: 250 });
    await run(display.display, "xdotool", ["mousemove", String(before.x + 300), String(before.y + 80)]);
    const moved = await waitFor(async () => {
      const rect = await session.windowRect();
      return rect.x - before.x === 100 && rect.y - before.y === 60 && rect;
    }, { what: "the window at the pointer's offset" }).catch(async () => session.windowRect());
    await run(display.display, "xdotool", ["mouseup", "1"]);
    assert.deepEqual([moved.x - before.x, moved.y - before.y], [100, 60]);
  });

  e2e("close asks a page that listens and keeps its window; destroy and a page that does not listen close", async () => {
    const child = (label) => invoke(session, "plugin:webview|create_webview_window",
      { label, url: "index.html?view=prazos", title: label, width: 400, height: 300, decorations: false, focus: false });
    assert.deepEqual(await child("child-veto"), ok());
    assert.deepEqual(await child("child-plain"), ok());
    await switchTo(session, "child-veto");
    await pageRendered(session);
    assert.equal(await session.executeAsync(recordEvents, "vamoli://close-requested"), true);
    await switchTo(session, "main");
    assert.deepEqual(await windowCmd(session, "close", { label: "child-veto" }), ok());
    assert.deepEqual(await windowCmd(session, "close", { label: "child-plain" }), ok());
    await waitFor(async () => !(await windowCmd(session, "get_all_windows")).value.includes("child-plain"),
      { what: "the window without a listener to close" });
    await switchTo(session, "child-veto");
    const events = await waitFor(() => session.execute("return window.__events.length && window.__events"),
      { what: "the close request" });
    assert.deepEqual(events.map((e) => [e.event, e.payload, e.source]), [["vamoli://close-requested", null, ""]]);
    await switchTo(session, "main");
    assert.deepEqual(await windowCmd(session, "get_all_windows"), ok(["child-veto", "main"]));
    assert.deepEqual(await windowCmd(session, "destroy", { label: "child-veto" }), ok());
    await waitFor(async () => (await windowCmd(session, "get_all_windows")).value.length === 1, { what: "the destroy" });
  });

  e2e("an event emitted in one window reaches the other with its payload intact", async () => {
    assert.deepEqual(await invoke(session, "plugin:webview|create_webview_window",
      { label: "child-emitter", url: "index.html?view=prazos", title: "Prazos", width: 400, height: 300 }), ok());
    await session.execute("window.__events = []");
    assert.equal(await session.executeAsync(recordEvents, "uploader:e2e-cross"), true);
    await switchTo(session, "child-emitter");
    await pageRendered(session);
    const payload = { texto: "aspas \" e ' barra \\ linha\u2028fim </script><script>x()</script>", n: [1, null, true] };
    assert.deepEqual(await invoke(session, "plugin:event|emit", { event: "uploader:e2e-cross", payload }), ok());
    assert.deepEqual(await invoke(session, "plugin:event|emit_to", { target: "main", event: "uploader:e2e-cross" }), ok());
    await switchTo(session, "main");
    const events = await waitFor(() => session.execute("return window.__events.length === 2 && window.__events"),
      { what: "both events" });
    assert.deepEqual(events.map((e) => [e.payload, e.source]), [[payload, "child-emitter"], [null, "child-emitter"]]);
    assert.deepEqual(await windowCmd(session, "destroy", { label: "child-emitter" }), ok());
  });

  e2e("file dialogs answer the test's choices, and the desktop's chooser answers what the user picked", async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-dialog-"));
    const photo = path.join(dir, "foto.jpg");
    fs.writeFileSync(photo, "jpeg");
    assert.deepEqual(await invoke(session, "e2e_answer_dialogs",
      { answers: [["/fotos/a.jpg", "/fotos/b.JPG"], null, ["/fotos/lista.csv"]] }), ok());
    assert.deepEqual(await invoke(session, "plugin:dialog|open", { options: {
      title: "Escolher fotos", multiple: true, filters: [{ name: "Imagens", extensions: ["jpg", "png"] }],
    } }), ok(["/fotos/a.jpg", "/fotos/b.JPG"]));
    assert.deepEqual(await invoke(session, "plugin:dialog|open", { options: { directory: true } }), ok(null));
    assert.deepEqual(await invoke(session, "plugin:dialog|save", { options: { defaultPath: "/fotos/lista.csv" } }),
      ok("/fotos/lista.csv"));
    assert.deepEqual(await invoke(session, "plugin:dialog|open", { options: { filters: "jpg" } }),
      { ok: false, error: "invalid args `filters` for command `open`: expected a list of {name, extensions}" });
    const seen = (await invoke(session, "e2e_dialogs_seen")).value;
    assert.deepEqual(seen.map((d) => [d.kind, d.title, d.multiple, d.directory, d.filters, d.defaultPath]), [
      ["open", "Escolher fotos", true, false, [{ name: "Imagens", patterns: ["*.[jJ][pP][gG]", "*.[pP][nN][gG]"] }], null],
      ["open", "", false, true, [], null],
      ["save", "", false, false, [], "/fotos/lista.csv"],
    ]);

    // Nothing queued: the real chooser opens, and the user types a path into it.
    // Posted, then polled: the chooser may take longer to appear than WebDriver's script timeout.
    await session.execute(`
      const [args] = arguments;
      const host = window.__VAMOLI__;
      const id = host.nextId();
      window.__chooser = null;
      const off = host.connect((m) => { if (m.type === "answer" && m.id === id) { off(); window.__chooser = m; } });
      host.post({ id, cmd: "plugin:dialog|open", args });`, { options: { title: "Escolha e2e", defaultPath: dir } });
    await run(display.display, "xdotool", ["search", "--sync", "--onlyvisible", "--name", "^Escolha e2e$",
      "windowactivate", "--sync", "%1"]);
    await run(display.display, "xdotool", ["key", "ctrl+l", "type", "--delay", "20", photo]);
    await run(display.display, "xdotool", ["key", "Return"]);
    const answer = await waitFor(() => session.execute("return window.__chooser"), { what: "the chooser's answer" });
    assert.deepEqual(answer, { type: "answer", id: answer.id, ok: true, value: photo });
  });
});

describe("the process plugin", () => {
  let display;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-process-"));
  const program = path.join(dir, "vamoli-uploader");
  const exitFile = path.join(dir, "exit-code");
  // Runs the copy and keeps its exit code, which WebDriver does not report.
  const wrapper = path.join(dir, "run.sh");
  // WebDriver loses the application that ends or becomes another program, even before the script
  // that posted the call returns: the calls are posted without waiting, and their effect checked.
  const post = (session, cmd, args) =>
    session.execute("const [cmd, args] = arguments; const h = window.__VAMOLI__; h.post({ id: h.nextId(), cmd, args });",
      cmd, args).catch(() => {});

  before(async () => {
    display = await startDisplay();
    fs.copyFileSync(binary, program);
    fs.chmodSync(program, 0o755);
    fs.writeFileSync(wrapper, `#!/bin/sh\n"${program}" "$@"\necho $? > "${exitFile}"\n`, { mode: 0o755 });
  });
  after(async () => {
    await display?.stop();
    // The copy of the program is as large as the build's; runs must not pile them up.
    fs.rmSync(dir, { recursive: true, force: true });
  });

  // The process running the copy of the program.
  const pidOfProgram = () => fs.readdirSync("/proc").filter((d) => /^\d+$/.test(d)).find((pid) => {
    try {
      return fs.readlinkSync(`/proc/${pid}/exe`).startsWith(program);
    } catch {
      return false;
    }
  });

  test("exit ends the application with the code asked for", async () => {
    const home = freshHome();
    const app = await startApp({ display: display.display, home, program: wrapper });
    try {
      await pageRendered(app.session);
      await post(app.session, "plugin:process|exit", { code: 7 });
      await waitFor(() => fs.existsSync(exitFile) && fs.readFileSync(exitFile, "utf8") === "7\n", { what: "the exit code" });
      await appExited(home);
    } finally {
      await app.stop();
    }
  });

  test("restart runs the program's file again, the new one after an update replaced it", async () => {
    const app = await startApp({ display: display.display, home: freshHome(), program: wrapper });
    try {
      await pageRendered(app.session);
      const pid = pidOfProgram();
      const args = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8");
      // An update renames a new file over the program: the running one is now the deleted inode.
      fs.copyFileSync(binary, `${program}.new`);
      fs.renameSync(`${program}.new`, program);
      assert.match(fs.readlinkSync(`/proc/${pid}/exe`), /\(deleted\)$/);
      await post(app.session, "plugin:process|restart", {});
      // The arguments are read with the file: while the new program is being set up, the
      // process's command line reads empty for a moment.
      await waitFor(() => {
        try {
          return fs.readlinkSync(`/proc/${pid}/exe`) === program && fs.statSync(`/proc/${pid}/exe`).ino === fs.statSync(program).ino &&
            fs.readFileSync(`/proc/${pid}/cmdline`, "utf8") !== "";
        } catch {
          return false;
        }
      }, { what: "the program to run its new file" });
      assert.equal(fs.readFileSync(`/proc/${pid}/cmdline`, "utf8"), args);
    } finally {
      await app.stop();
    }
  });
});
