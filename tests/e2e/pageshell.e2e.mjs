// The page shell on the real binary: the boot into the login window size, child windows by label
// and the uploader: events between windows with their payload test.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { freshHome, invoke, pageInvoke, pageRendered, startApp, startDisplay, stopAll, withScreenshot } from "./lib/harness.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const SESSION_EXPIRED = "Sessão expirada. Feche esta janela e entre novamente no app.";

describe("the page shell", () => {
  let display, app, session, main;
  const e2e = (name, fn) => test(name, (t) => withScreenshot(session, name, () => fn(t)));

  // Switches WebDriver to the window whose page has this label, waiting for it to appear.
  async function switchToLabel(label) {
    return waitFor(async () => {
      for (const handle of await session.windowHandles()) {
        await session.cmd("POST", "/window", { handle });
        if ((await session.execute("return window.__VAMOLI__ && window.__VAMOLI__.label").catch(() => null)) === label) {
          return handle;
        }
      }
      return null;
    }, { what: `the window ${label}` });
  }

  before(async () => {
    display = await startDisplay();
    app = await startApp({ display: display.display, home: freshHome() });
    session = app.session;
    main = await session.cmd("GET", "/window");
  });
  after(() => stopAll(app, display));

  e2e("boots through the splash into the login window size", async () => {
    await pageRendered(session);
    assert.equal(await session.title(), "Vamoli Uploader");
    assert.deepEqual(await session.execute("return [innerWidth, innerHeight]"), [460, 640]);
    const rect = await session.windowRect();
    assert.deepEqual([rect.width, rect.height], [460, 640]);
    assert.match(await session.execute("return document.documentElement.dataset.theme"), /^(light|dark)$/);
  });

  e2e("the policy admits the theme pre-paint script by the hash of its exact text", async () => {
    const [policy, digest] = await session.executeAsync(`
      const done = arguments[0];
      fetch("/index.html").then(async (r) => {
        const html = await r.text();
        const script = /<script>([\\s\\S]*?)<\\/script>/.exec(html)[1];
        const hash = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(script));
        done([r.headers.get("content-security-policy"), btoa(String.fromCharCode(...new Uint8Array(hash)))]);
      });`);
    assert.ok(policy.includes(`'sha256-${digest}'`), policy);
  });

  e2e("an uploader: event reaches the other window, and a malformed payload is ignored", async () => {
    await session.cmd("POST", "/window", { handle: main });
    // Every write of the theme attribute in the main window, in order.
    await session.execute(`
      window.__themeWrites = [];
      new MutationObserver((records) => records.forEach((r) => window.__themeWrites.push(r.target.getAttribute("data-theme"))))
        .observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });`);
    assert.deepEqual(await invoke(session, "e2e_open_window", { label: "child-events" }), { ok: true, value: "child-events" });
    await switchToLabel("child-events");
    await pageRendered(session);
    const emit = (payload) => session.executeAsync(pageInvoke, "plugin:event|emit", { event: "uploader:theme-changed", payload });
    for (const payload of [{ pref: "dark" }, {}, null, "light", { pref: "light" }]) {
      assert.deepEqual(await emit(payload), { ok: true, value: null });
    }
    await session.cmd("POST", "/window", { handle: main });
    // The child window hears its own broadcast too; the main window's writes are what count.
    const writes = await waitFor(async () => {
      const list = await session.execute("return window.__themeWrites");
      return list.at(-1) === "light" ? list : null;
    }, { what: "the main window to follow the theme" });
    assert.deepEqual(writes, ["dark", "light"]);
  });

  e2e("a child window opened by label twice is one window, routed by its view", async (t) => {
    await session.cmd("POST", "/window", { handle: main });
    const open = () => invoke(session, "plugin:webview|create_webview_window", {
      label: "child-settings", url: "index.html?view=settings", title: "Configurações", width: 900, height: 820,
      minWidth: 720, minHeight: 520, center: true, resizable: true, decorations: true, focus: true,
    });
    const first = await open();
    if (!first.ok && /not found/.test(first.error)) {
      t.skip("the native webview plugin is not in this build");
      return;
    }
    assert.deepEqual(first, { ok: true, value: null });
    const labels = async () => (await invoke(session, "plugin:window|get_all_windows")).value;
    // The opener's rule: a label that is open is focused, never created again.
    assert.ok((await labels()).includes("child-settings"));
    assert.deepEqual(await open(), { ok: false, error: "a window with label `child-settings` already exists" });
    assert.equal((await labels()).filter((l) => l === "child-settings").length, 1);
    await switchToLabel("child-settings");
    // Nobody is signed in: the settings view stops at its session gate.
    await waitFor(async () => (await session.execute("return document.body.innerText")).includes(SESSION_EXPIRED),
      { what: "the session gate's message" });
    // The window's own title (what the title bar shows); the page's document keeps its own.
    assert.deepEqual(await invoke(session, "plugin:window|title"), { ok: true, value: "Configurações" });
    await session.cmd("POST", "/window", { handle: main });
  });
});
