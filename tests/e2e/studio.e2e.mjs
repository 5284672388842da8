// The studio screens on the real binary against the fake business API: a selection created in
// its own window reaches the main window through the event, two photos dropped on it are
// uploaded into it, its administration window changes its status and the main window follows, and a delivery created in its window gets its public link
// copied. Screenshots of each screen in both palettes go to the artifacts folder.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { spawnApiServer } from "../fakes/api/process.mjs";
import { artifacts, binary, dropPaths, freshHome, invoke, pageRendered, startApp, startDisplay, startKeyring, stopAll, withScreenshot } from "./lib/harness.mjs";
import { applicationWindowSettled } from "./lib/signin.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const E = "/api/admin/estudio";

async function field(session, placeholder, text) {
  const element = await waitFor(() => session.findCss(`input[placeholder="${placeholder}"]`).catch(() => null),
    { what: `the field ${placeholder}` });
  await session.sendKeys(element, text);
}

async function clickXpath(session, xpath, what) {
  const found = await waitFor(() => session.cmd("POST", "/element", { using: "xpath", value: xpath }).catch(() => null), { what });
  await session.click(Object.values(found)[0]);
}

const button = (label) => `//button[normalize-space(.)="${label}" or @aria-label="${label}" or @title="${label}"]`;
const clickButton = (session, label) => clickXpath(session, button(label), `the button ${label}`);
const textShown = (session, text) =>
  waitFor(() => session.execute("return document.body.innerText.includes(arguments[0])", text), { what: `the text ${text}` });

/** Two small distinct JPEGs: one drawn by ffmpeg, the second with its own bytes after the image's end. */
function makePhotos() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-studio-"));
  const first = path.join(dir, "SESSAO_001.jpg");
  execFileSync("ffmpeg", ["-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=96x64", "-frames:v", "1", "-y", first]);
  const second = path.join(dir, "SESSAO_002.jpg");
  fs.writeFileSync(second, Buffer.concat([fs.readFileSync(first), Buffer.from("segunda")]));
  return [first, second];
}

async function snap(session, name) {
  fs.mkdirSync(artifacts, { recursive: true });
  fs.writeFileSync(path.join(artifacts, `studio-${name}.png`), Buffer.from(await session.screenshot(), "base64"));
}

// Both palettes of the current screen: the theme event reaches every window, as the settings send it.
async function snapBoth(session, name) {
  for (const pref of ["light", "dark"]) {
    await invoke(session, "plugin:event|emit", { event: "uploader:theme-changed", payload: { pref } });
    // The palette is in place once its colour transitions have run.
    await waitFor(() => session.execute(
      "return document.documentElement.dataset.theme === arguments[0] && " +
      "!document.getAnimations().some((a) => a instanceof CSSTransition)", pref), { what: `the ${pref} palette` });
    await snap(session, `${name}-${pref}`);
  }
  await invoke(session, "plugin:event|emit", { event: "uploader:theme-changed", payload: { pref: "light" } });
}

/** Waits for a second window, switches to it and waits for its page; answers the main window's handle. */
async function intoChild(session, what) {
  const main = await session.cmd("GET", "/window");
  const handles = await waitFor(async () => {
    const list = await session.windowHandles();
    return list.length === 2 ? list : null;
  }, { what });
  await session.cmd("POST", "/window", { handle: handles.find((h) => h !== main) });
  await pageRendered(session);
  return main;
}

async function backToMain(session, main, { closed }) {
  if (closed) await waitFor(async () => (await session.windowHandles()).length === 1, { what: "the child window to close" });
  await session.cmd("POST", "/window", { handle: main });
}

describe("studio screens", () => {
  let display, keyring, fake, app;
  const home = freshHome();
  before(async () => {
    display = await startDisplay();
    keyring = await startKeyring(home);
    // With the object storage: selection photos go there through presigned addresses.
    fake = await spawnApiServer(["--seed", "demo"]);
    // The object storage fake speaks HTTPS under a test authority, which the program is told to trust.
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-studio-app-"));
    const program = path.join(dir, "program.sh");
    fs.writeFileSync(program, `#!/bin/sh\nexport VAMOLI_TEST_CA_FILE='${fake.ca}'\nexec '${binary}' "$@"\n`, { mode: 0o755 });
    app = await startApp({ display: display.display, home, bus: keyring.address, program });
    const { session } = app;
    await pageRendered(session);
    await field(session, "voce@exemplo.com", "demo");
    await field(session, "••••••••", "demo1234");
    await clickButton(session, "Entrar");
    await waitFor(() => session.execute(`return document.querySelector(".user-btn__name") !== null && document.querySelector(".splash") === null`),
      { what: "the main frame" });
    await applicationWindowSettled(session);
  });
  after(() => stopAll(app, fake, keyring, display));

  test("a selection made in its window appears in the main window, and its administration changes its status", async () => {
    const { session } = app;
    await withScreenshot(session, "studio-selecao", async () => {
      await clickButton(session, "Seleções");
      await textShown(session, "Ana Beatriz Souza");
      await snapBoth(session, "selecoes-home");

      await clickButton(session, "Nova seleção");
      const main = await intoChild(session, "the new-selection window");
      await textShown(session, "Nova Seleção");
      // Today's first free shoot: a row that is not taken.
      const row = await waitFor(() => session.execute(`
        const row = [...document.querySelectorAll('.st-picker__row')].find((r) => !r.disabled);
        return row ? row.querySelector('.st-picker__who strong').textContent : null`), { what: "a free appointment" });
      await clickXpath(session, `//button[contains(@class,"st-picker__row") and not(@disabled)]`, "the free appointment");
      await snapBoth(session, "nova-selecao");
      await fake.clearLog();
      await clickButton(session, "Criar seleção");
      await backToMain(session, main, { closed: true });

      const created = (await fake.log()).find((e) => e.method === "POST" && e.path === `${E}/selecoes`);
      assert.equal(created.body.status, "Aguardando");
      const formando = row.toLowerCase();
      // The main window heard the event and shows the new selection.
      await waitFor(() => session.execute(
        "return document.querySelector('.selv-head h1')?.textContent.toLowerCase() === arguments[0]", formando),
        { what: "the new selection in the main window" });
      const id = (await fake.world("selecoes")).filter((s) => s.agendamento_id === created.body.agendamento_id)[0].id;

      // Two photos dropped on the selection's drop zone end up in it, and its grid shows them.
      const zone = await waitFor(() => session.execute(`const z = document.querySelector(".upload-dropzone");
        if (!z) return null; const r = z.getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }`),
      { what: "the drop zone" });
      // The section buttons keep their places while the upload indicator comes and goes.
      const navXs = () => session.execute(
        "return [...document.querySelectorAll('.topbar__nav .nav-btn')].map((b) => Math.round(b.getBoundingClientRect().left))");
      assert.equal(await session.execute("return document.querySelector('.upload-indicator')"), null);
      const xs = await navXs();
      assert.equal(await dropPaths(session, makePhotos(), zone), true);
      // The queue's panel opens by itself, without the focus; Esc closes it.
      await waitFor(() => session.execute("return document.querySelector('.upload-panel') !== null"), { what: "the queue panel" });
      assert.deepEqual(await navXs(), xs, "the section buttons with the indicator shown");
      await session.cmd("POST", "/actions", { actions: [{ type: "key", id: "teclado", actions: [
        { type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }] });
      await waitFor(() => session.execute("return document.querySelector('.upload-panel') === null"), { what: "Esc to close the panel" });
      await waitFor(async () => (await fake.world("selecao_fotos")).filter((f) => String(f.selecao_id) === String(id)).length === 2,
        { what: "two photos in the selection", timeoutMs: 60000 });
      await waitFor(() => session.execute("return document.querySelectorAll('.selv-fotos .st-tile').length === 2"),
        { what: "the two photos in the grid", timeoutMs: 60000 });
      await waitFor(() => session.execute("return document.querySelector('.upload-indicator__btn--done') !== null"),
        { what: "the queue to finish" });
      await clickXpath(session, "//button[contains(@class,'upload-indicator__btn')]", "the upload indicator");
      await clickButton(session, "Limpar finalizados");
      await waitFor(() => session.execute("return document.querySelector('.upload-indicator') === null"), { what: "the indicator to go" });
      assert.deepEqual(await navXs(), xs, "the section buttons once the indicator has gone");
      const names = (await fake.world("selecao_fotos")).filter((f) => String(f.selecao_id) === String(id)).map((f) => f.nome_arquivo).sort();
      assert.deepEqual(names, ["SESSAO_001.jpg", "SESSAO_002.jpg"]);
      await snapBoth(session, "selecao-view");

      await clickButton(session, "Detalhes");
      await intoChild(session, "the administration window");
      const detalhe = await session.cmd("GET", "/window");
      await textShown(session, "Informações");
      await snapBoth(session, "selecao-detalhe");
      await clickButton(session, "Enviar para seleção");
      await textShown(session, 'Status alterado para "Em seleção".');
      const put = (await fake.log()).find((e) => e.method === "PUT" && e.path === `${E}/selecoes/${id}`);
      assert.deepEqual(put.body, { status: "EmSelecao" });
      await session.cmd("POST", "/window", { handle: main });
      await waitFor(() => session.execute(
        "return document.querySelector('.selv-head .st-badge')?.textContent === 'Em seleção'"), { what: "the main window to follow" });
      // The window's own close button.
      await session.cmd("POST", "/window", { handle: detalhe });
      // The window may end during the click, so WebDriver can report the click itself as failed.
      await clickButton(session, "Fechar").catch(() => {});
      await backToMain(session, main, { closed: true });
    });
  });

  test("a delivery made in its window gets its public link copied", async () => {
    const { session } = app;
    await withScreenshot(session, "studio-entrega", async () => {
      await clickButton(session, "Entregas");
      await textShown(session, "pendentes");
      await snapBoth(session, "entregas-home");
      await clickButton(session, "Adicionar entrega");
      const main = await intoChild(session, "the new-delivery window");
      await clickXpath(session, `//button[contains(@class,"st-picker__row") and not(@disabled)]`, "an appointment");
      await fake.clearLog();
      await clickButton(session, "Criar entrega");
      await backToMain(session, main, { closed: true });
      const created = (await fake.log()).find((e) => e.method === "POST" && e.path === `${E}/entregas`);
      assert.equal(created.body.status, "Pendente");
      await waitFor(() => session.execute("return document.querySelector('.selv-head') !== null && document.body.innerText.includes('Copiar link')"),
        { what: "the new delivery in the main window" });
      await clickButton(session, "Copiar link");
      await textShown(session, "Link de download copiado");
      await snapBoth(session, "entrega-view");

      await clickButton(session, "Pedidos");
      await textShown(session, "Pedidos de seleção");
      await clickXpath(session, `//button[contains(@class,"st-side__row")]`, "an order");
      await textShown(session, "Fotos selecionadas");
      await snapBoth(session, "pedido-view");
    });
  });
});
