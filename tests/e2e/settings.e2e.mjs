// The settings window on the real binary against the fakes: it opens from the user menu in its
// own window, sends a support report that reaches the business API, and measures the upload speed
// against the speed-test service capped at 50 Mbit/s. With VAMOLI_E2E_SHOTS set, every tab is
// photographed in both palettes into the artifacts folder.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { spawnApiServer } from "../fakes/api/process.mjs";
import { artifacts, freshHome, startApp, startDisplay, startKeyring, stopAll, withScreenshot } from "./lib/harness.mjs";
import { applicationWindowSettled } from "./lib/signin.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const CAP_MBPS = 50;

async function clickXpath(session, xpath, what) {
  const element = await waitFor(() => session.cmd("POST", "/element", { using: "xpath", value: xpath }).catch(() => null), { what });
  await session.click(Object.values(element)[0]);
}

const clickButton = (session, label) => clickXpath(session, `//button[normalize-space(.)="${label}"]`, `the button ${label}`);

const text = (session, selector) => session.execute(`return document.querySelector(arguments[0])?.textContent ?? null`, selector);

async function field(session, placeholder, value) {
  const element = await waitFor(() => session.findCss(`[placeholder="${placeholder}"]`).catch(() => null), { what: placeholder });
  await session.execute(`
    const input = document.querySelector(\`[placeholder="\${arguments[0]}"]\`);
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), "value").set.call(input, "");
    input.dispatchEvent(new Event("input", { bubbles: true }));`, placeholder);
  await session.sendKeys(element, value);
}

async function signIn(session) {
  await waitFor(() => session.execute(`return document.querySelector(".login-card") !== null && document.querySelector(".splash") === null`),
    { what: "the login screen" });
  await field(session, "voce@exemplo.com", "demo");
  await field(session, "••••••••", "demo1234");
  await clickButton(session, "Entrar");
  await waitFor(() => session.execute(`return document.querySelector(".splash") === null && document.querySelector(".user-btn") !== null`),
    { what: "the main frame" });
  await applicationWindowSettled(session);
}

async function openSettingsWindow(session) {
  const main = await session.cmd("GET", "/window");
  await session.click(await session.findCss(".user-btn"));
  await clickXpath(session, `//*[@role="menuitem"][normalize-space(.)="Configurações"]`, "the settings item");
  const handles = await waitFor(async () => {
    const list = await session.windowHandles();
    return list.length === 2 ? list : null;
  }, { what: "the settings window" });
  await session.cmd("POST", "/window", { handle: handles.find((h) => h !== main) });
  await waitFor(() => session.execute(`return document.querySelector(".settings--window .settings__tab") !== null`),
    { what: "the settings screen" });
}

async function shoot(session, name) {
  if (!process.env.VAMOLI_E2E_SHOTS) return;
  fs.mkdirSync(artifacts, { recursive: true });
  fs.writeFileSync(path.join(artifacts, `settings-${name}.png`), Buffer.from(await session.screenshot(), "base64"));
}

const openTab = (session, label) => clickXpath(session, `//button[contains(@class,"settings__tab")][normalize-space(.)="${label}"]`, `the tab ${label}`);

describe("the settings window", () => {
  let display, keyring, fake, app;
  const home = freshHome();
  before(async () => {
    display = await startDisplay();
    keyring = await startKeyring(home);
    fake = await spawnApiServer(["--seed", "demo", "--no-storage"]);
    app = await startApp({ display: display.display, home, bus: keyring.address });
    await signIn(app.session);
    await openSettingsWindow(app.session);
  });
  after(() => stopAll(app, fake, keyring, display));

  test("every tab opens, in both palettes", { skip: !process.env.VAMOLI_E2E_SHOTS }, async () => {
    const { session } = app;
    const tabs = ["Conta", "Aparência", "Atividade", "Diagnóstico", "Upload", "Teste de Velocidade", "Impressão", "Synology (NAS)", "Sobre"];
    for (const palette of ["Claro", "Escuro"]) {
      await openTab(session, "Aparência");
      await clickXpath(session, `//button[@role="radio"][.//strong[normalize-space(.)="${palette}"]]`, palette);
      for (const tab of tabs) {
        await openTab(session, tab);
        await new Promise((r) => setTimeout(r, 400));
        await shoot(session, `${palette}-${tab}`);
      }
    }
    await openTab(session, "Diagnóstico");
    await clickButton(session, "Testar tiers");
    await clickButton(session, "Medir resposta");
    await waitFor(() => session.execute(`return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Medir resposta")`),
      { what: "the measurement", timeoutMs: 60_000 });
    await shoot(session, "Escuro-chart");
    await openTab(session, "Aparência");
    await clickXpath(session, `//button[@role="radio"][.//strong[normalize-space(.)="Sistema"]]`, "Sistema");
  });

  test("a support report reaches the business API and its protocol is shown", async () => {
    const { session } = app;
    await withScreenshot(session, "settings-support", async () => {
      await openTab(session, "Diagnóstico");
      await clickButton(session, "Testar tiers");
      await waitFor(async () => (await text(session, ".diag-tier.tier-1 .diag-tier__state"))?.startsWith("Respondeu em"),
        { what: "the tier test" });
      await clickButton(session, "Enviar Diagnostico para o suporte");
      await field(session, "Ex.: o envio trava e volta a cair para o tier 2 toda tarde", "teste de ponta a ponta");
      await clickButton(session, "Enviar diagnóstico");
      const done = await waitFor(() => text(session, ".diag-support__done"), { what: "the protocol" });
      assert.match(done, /^Diagnóstico enviado ao suporte\. Protocolo DG-\d{6} informe esse número/);
      const sent = (await fake.log()).filter((e) => e.method === "POST" && e.path === "/api/diagnosticos");
      assert.equal(sent.length, 1);
      assert.equal(sent[0].body.observacao, "teste de ponta a ponta");
      assert.equal(sent[0].body.sistema, "Linux");
      assert.match(sent[0].headers.authorization, /^Bearer /);
      assert.equal(sent[0].body.contexto.testeTiers.length, 4);
    });
  });

  test("the activity pane copies its diagnostics record to the clipboard", async () => {
    const { session } = app;
    await withScreenshot(session, "settings-copy", async () => {
      await openTab(session, "Atividade");
      await clickXpath(session, `//div[contains(@class,"settings-activity")]//button[normalize-space(.)="Diagnóstico"]`, "the copy button");
      await waitFor(() => session.execute(`return [...document.querySelectorAll(".settings-activity button")].some((b) => b.textContent.trim() === "Copiado")`),
        { what: "the copy to succeed" });
    });
  });

  test(`the speed test against a service capped at ${CAP_MBPS} Mbit/s reports within 15 %`, async () => {
    const { session } = app;
    await withScreenshot(session, "settings-speed", async () => {
      await fake.speedTest({ mbps: CAP_MBPS, latencyMs: 5, failure: null });
      await openTab(session, "Teste de Velocidade");
      await clickButton(session, "Iniciar teste");
      // The benchmark, then about ten seconds of upload (longer on a slow link: POSTs are not cut).
      await waitFor(() => session.execute(`return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Testar novamente")`),
        { what: "the speed test's result", timeoutMs: 180_000, intervalMs: 500 });
      await shoot(session, "speed-result");
      const shown = await text(session, ".speed__value strong");
      const mbps = Number(shown.replace(/\./g, "").replace(",", "."));
      assert.ok(Math.abs(mbps - CAP_MBPS) / CAP_MBPS < 0.15, `measured ${shown} Mbps against a cap of ${CAP_MBPS}`);
      const status = await text(session, ".speed__status");
      assert.match(status, /^Conexão (muito boa|boa)$/);
      assert.notEqual(await text(session, ".speed__figures div:nth-child(4) dd"), "•••", "the image benchmark ran");
    });
  });
});
