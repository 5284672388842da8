// API tier failover on the real binary: with tier 1 off the air, a read through the page's request
// layer and the real HTTP plugin fails over to tier 2, announces the move to every window and
// leaves its trace in the diagnostics log.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { spawnApiServer } from "../fakes/api/process.mjs";
import { freshHome, pageRendered, startApp, startDisplay, stopAll, withScreenshot } from "./lib/harness.mjs";
import { bundlePageModule } from "./lib/page-modules.mjs";

describe("API tier failover", () => {
  let display, app, session, fake;

  before(async () => {
    display = await startDisplay();
    fake = await spawnApiServer(["--seed", "demo"]);
    app = await startApp({ display: display.display, home: freshHome() });
    session = app.session;
    await pageRendered(session);
    await session.execute(await bundlePageModule("page-failover-entry.ts", "__failover"));
  });

  after(() => stopAll(app, fake, display));

  test("a dead tier 1 moves a read to tier 2, with the tier event and the log entries", () =>
    withScreenshot(session, "failover", async () => {
      await fake.clearLog();
      await fake.fault({ action: "refuse", tier: "tier1" });
      const got = await session.executeAsync(`
        const done = arguments[0];
        const m = window.__failover;
        (async () => {
          const platform = m.createPlatform(m.pageHost());
          const heard = [];
          const stop = await platform.events.listen("uploader:api-tier-changed", (e) => heard.push(e.payload));
          const { layer } = m.createWindowRequestLayer({ platform, storage: window.localStorage });
          const body = await layer.apiRequest("/api/health", { auth: false });
          // The event goes round the native bus: wait for it to come back to this window.
          for (let i = 0; i < 100 && heard.length === 0; i++) await new Promise((r) => setTimeout(r, 50));
          stop();
          const log = JSON.parse(window.localStorage.getItem("uploader.diagnostico.v1") || "[]");
          return { body, tier: layer.getTierState().tier, heard, log: log.map((e) => [e.tipo, e.severidade, e.mensagem]) };
        })().then(done, (e) => done({ thrown: String(e && e.message || e) }));`);
      assert.equal(got.thrown, undefined, JSON.stringify(got));
      assert.ok(got.body !== null && typeof got.body === "object", JSON.stringify(got.body));
      assert.equal(got.tier, 2);
      assert.deepEqual(got.heard, [{ tier: 2, base: fake.listeners.tier2.replace(/\/+$/, "") }]);
      assert.ok(got.log.some(([tipo, sev, msg]) => tipo === "conexao" && sev === "erro" && msg === "Sem resposta do tier 1, mesmo repetindo."),
        JSON.stringify(got.log));
      assert.ok(got.log.some(([tipo, sev, msg]) => tipo === "tier-queda" && sev === "aviso" && msg === "Tier 1 indisponível, passou para o tier 2."),
        JSON.stringify(got.log));
      assert.deepEqual((await fake.log("tier2")).map((e) => e.path), ["/api/health"]);
    }));
});
