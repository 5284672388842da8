// The real binary under Xvfb: web links in the application's window go to the system's opener
// (recorded by the e2e build, never launched), and the window stays on the application's page.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { makeCertificates } from "../fakes/lib/certs.mjs";
import {
  freshHome, invoke, pageRendered, startApp, startDisplay, startFakes, stopAll, withScreenshot,
} from "./lib/harness.mjs";
import { waitFor } from "./lib/webdriver.mjs";

describe("links to outside addresses", () => {
  let display, fakes, app, session;
  const e2e = (name, fn) => test(name, () => withScreenshot(session, name, fn));
  const appPage = "vamoli://localhost/index.html";

  before(async () => {
    display = await startDisplay();
    const certs = makeCertificates();
    fakes = await startFakes({
      listeners: [{
        name: "outside", host: "127.0.0.1", port: 0, peer: "static", tls: { cert: certs.cert, key: certs.key },
        options: { pages: { "/fora.html": { body: "<!doctype html><title>Fora</title>" } } },
      }],
    });
    app = await startApp({ display: display.display, home: freshHome() });
    session = app.session;
    await pageRendered(session);
  });

  after(() => stopAll(app, fakes, display));

  const opened = async () => (await invoke(session, "e2e_opened_urls")).value;

  e2e("are handed to the system's opener and never shown in the application's window", async () => {
    const outside = fakes.listeners.outside;
    assert.match(outside, /^https:\/\/127\.0\.0\.1:\d+$/);
    await session.execute(`
      const [base] = arguments;
      for (const [id, path, target] of [["link", "/fora.html?link", ""], ["blank", "/fora.html?blank", "_blank"]]) {
        const a = document.createElement("a");
        a.id = id; a.href = base + path; a.textContent = id;
        if (target) a.target = target;
        document.body.append(a);
      }
      // window.open needs a user's click, as WebKit blocks pop-ups that a script opens on its own.
      const button = document.createElement("button");
      button.id = "open"; button.textContent = "abrir";
      button.addEventListener("click", () => window.open(base + "/fora.html?open"));
      document.body.append(button);`, outside);
    const ways = [
      ["a clicked link", `${outside}/fora.html?link`, async () => session.click(await session.findCss("#link"))],
      ["a link to a new window", `${outside}/fora.html?blank`, async () => session.click(await session.findCss("#blank"))],
      ["a script", `${outside}/fora.html?script`, () => session.execute("location.href = arguments[0]", `${outside}/fora.html?script`)],
      ["window.open", `${outside}/fora.html?open`, async () => session.click(await session.findCss("#open"))],
    ];
    for (const [way, url, act] of ways) {
      await act();
      await waitFor(async () => (await opened()).includes(url), { what: `the opener to be asked (${way})` });
      assert.equal(await session.url(), appPage, way);
      assert.equal((await session.windowHandles()).length, 1, way);
    }
    assert.deepEqual(await opened(), ways.map(([, url]) => url));
    assert.deepEqual(await fakes.log("outside"), [], "nothing reached the outside address");
    // The page still answers: it is the application's own.
    assert.deepEqual(await invoke(session, "log_line", { escopo: "e2e", mensagem: "ainda aqui" }), { ok: true, value: null });
  });
});
