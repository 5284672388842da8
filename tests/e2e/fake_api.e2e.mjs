// The page of the e2e build reaches the fake business API on the profile's hosts: pictures from
// the dashboard and an API tier load under the page's security policy, and the page's own fetch
// reaches a tier that only the e2e profile admits.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { spawnApiServer } from "../fakes/api/process.mjs";
import { freshHome, startApp, startDisplay, stopAll, withScreenshot } from "./lib/harness.mjs";
import { waitFor } from "./lib/webdriver.mjs";

describe("the fake business API seen from the page", () => {
  let display, fake, app;
  before(async () => {
    display = await startDisplay();
    fake = await spawnApiServer(["--seed", "demo", "--no-storage"]);
    app = await startApp({ display: display.display, home: freshHome() });
    // Any loaded page of the application will do: the policy is the one every page gets.
    await waitFor(async () => (await app.session.execute("return document.readyState")) === "complete", { what: "the page" });
  });
  after(() => stopAll(app, fake, display));

  test("avatars, photos and API answers load without a policy violation", async () => {
    await withScreenshot(app.session, "fake-api-pictures", async () => {
      const loaded = await app.session.executeAsync(`
        const [dashboard, tier1, tier4, done] = arguments;
        const violations = [];
        document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective + " " + e.blockedURI));
        const picture = (url) => new Promise((resolve) => {
          const img = new Image();
          img.onload = () => resolve(img.naturalWidth);
          img.onerror = () => resolve(0);
          img.src = url;
        });
        Promise.all([
          picture(dashboard + "/uploads/avatars/demo.png"),
          picture(tier1 + "/uploads/selecoes/1/1-mini.png"),
          fetch(tier4 + "/api/health").then((r) => r.json(), (e) => String(e)),
        ]).then(([avatar, photo, health]) => done({ avatar, photo, health, violations }));`,
      fake.listeners.dashboard, fake.listeners.tier1, fake.listeners.tier4);
      assert.deepEqual(loaded, { avatar: 160, photo: 300, health: { status: "ok" }, violations: [] });
    });
    assert.deepEqual((await fake.log("dashboard")).map((e) => e.path), ["/uploads/avatars/demo.png"]);
    assert.deepEqual((await fake.log("tier4")).map((e) => e.path), ["/api/health"]);
  });
});
