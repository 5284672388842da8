// The production board, the production detail window and the schedule on the real binary under
// Xvfb, against the fake business API with the demo seed: a card dragged to another column by
// script-dispatched HTML5 drag events, a detail window whose chosen photos are saved as one ZIP
// archive through the dialog hook, and an appointment opened in its own window.

import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { spawnApiServer } from "../fakes/api/process.mjs";
import { freshHome, invoke, startApp, startDisplay, startKeyring, stopAll, withScreenshot } from "./lib/harness.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));

// The download hosts (HTTPS under cdn.localhost, which the e2e profile allows) with their own CA.
async function startDownloads() {
  const child = spawn(process.execPath, [path.join(here, "../fakes/downloads.mjs")], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: child.stdout });
  const hello = await new Promise((resolve, reject) => {
    lines.once("line", (line) => resolve(JSON.parse(line)));
    child.once("exit", (code) => reject(new Error(`the download fake ended (${code})`)));
  });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  return { ...hello, stop: () => (child.stdin.end(), exited) };
}

const text = (session, css) => session.execute(`return document.querySelector(arguments[0])?.textContent ?? null`, css);

async function clickText(session, css, label) {
  const ok = await waitFor(() => session.execute(`
    const [css, label] = arguments;
    const el = [...document.querySelectorAll(css)].find((e) => e.textContent.trim() === label);
    if (!el) return false;
    el.click();
    return true;`, css, label), { what: `${css} "${label}"` });
  assert.equal(ok, true);
}

async function signIn(session) {
  await waitFor(() => session.execute(`return document.querySelector(".login-card") !== null && document.querySelector(".splash") === null`),
    { what: "the login screen", timeoutMs: 60000 });
  for (const [placeholder, value] of [["voce@exemplo.com", "demo"], ["••••••••", "demo1234"]]) {
    const field = await session.findCss(`input[placeholder="${placeholder}"]`);
    await session.execute(`
      const input = document.querySelector(\`input[placeholder="\${arguments[0]}"]\`);
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "");
      input.dispatchEvent(new Event("input", { bubbles: true }));`, placeholder);
    await session.sendKeys(field, value);
  }
  await clickText(session, "button", "Entrar");
  await waitFor(() => session.execute(`return document.querySelector(".splash") === null && document.querySelector(".topbar__nav") !== null`),
    { what: "the main frame", timeoutMs: 60000 });
}

const openSection = (session, label) => session.execute(`document.querySelector('.topbar__nav [aria-label="${label}"]').click()`);

// A new window's handle, once it has shown the given element.
// (A window closed a moment ago may still be listed for a while: only one that takes the switch counts.)
async function switchToNewWindow(session, known, css) {
  const handle = await waitFor(async () => {
    const found = (await session.windowHandles()).find((h) => !known.includes(h));
    if (!found) return null;
    return session.cmd("POST", "/window", { handle: found }).then(() => found, () => null);
  }, { what: "a new window" });
  await waitFor(() => session.execute(`return document.querySelector(arguments[0]) !== null`, css), { what: css, timeoutMs: 20000 });
  return handle;
}

describe("the studio's production board and schedule", () => {
  let display, keyring, fake, downloads, app, session;
  const home = freshHome();
  const e2e = (name, fn) => test(name, () => withScreenshot(session, name, fn));

  before(async () => {
    display = await startDisplay();
    keyring = await startKeyring(home);
    fake = await spawnApiServer(["--seed", "demo", "--no-storage"]);
    downloads = await startDownloads();
    app = await startApp({ display: display.display, home, bus: keyring.address, env: { VAMOLI_TEST_CA_FILE: downloads.ca } });
    session = app.session;
    await signIn(session);
  });
  after(() => stopAll(app, downloads, fake, keyring, display));

  e2e("a card dragged onto a card of another column lands before it, in the server's order too", async () => {
    await openSection(session, "Produção");
    await waitFor(() => session.execute(`return document.querySelectorAll(".kb-card").length > 30 && !document.querySelector(".producao__hint")`),
      { what: "the board's cards and summaries" });
    const colunas = await fake.world("kanban_colunas");
    const entrada = colunas.find((c) => c.nome === "Entrada");
    const edicao = colunas.find((c) => c.nome === "Edição");
    const before = (await fake.world("kanban_cards")).filter((c) => c.coluna_id === edicao.id).sort((a, b) => a.ordem - b.ordem);
    const moved = (await fake.world("kanban_cards")).find((c) => c.coluna_id === entrada.id);
    const target = before[1];

    await session.execute(`
      const [from, to] = arguments;
      const card = document.querySelector('.kb-card[data-selecao-id="' + from + '"]');
      const onto = document.querySelector('.kb-card[data-selecao-id="' + to + '"]');
      const dt = new DataTransfer();
      const fire = (el, type) => el.dispatchEvent(new DragEvent(type, { dataTransfer: dt, bubbles: true, cancelable: true }));
      fire(card, "dragstart");
      fire(onto, "dragenter");
      fire(onto, "dragover");
      fire(onto, "drop");
      fire(card, "dragend");`, moved.selecao_id, target.selecao_id);

    const want = [before[0].selecao_id, moved.selecao_id, ...before.slice(1).map((c) => c.selecao_id)];
    await waitFor(async () => {
      const now = (await fake.world("kanban_cards")).filter((c) => c.coluna_id === edicao.id).sort((a, b) => a.ordem - b.ordem);
      return JSON.stringify(now.map((c) => c.selecao_id)) === JSON.stringify(want);
    }, { what: "the server's new order of the column" });
    const shown = await session.execute(`
      return [...document.querySelector('.kb-col[data-coluna-id="' + arguments[0] + '"]').querySelectorAll(".kb-card")]
        .map((c) => Number(c.dataset.selecaoId));`, edicao.id);
    assert.deepEqual(shown, want);
    const moves = (await fake.log()).filter((e) => e.method === "PUT" && e.path.endsWith("/kanban/mover"));
    assert.deepEqual(moves.map((e) => e.body), [{ selecao_id: moved.selecao_id, coluna_destino_id: edicao.id, ordem: 1 }]);
  });

  e2e("a production detail window saves the chosen photos as one ZIP archive", async () => {
    // A selection whose chosen photos live on the download hosts.
    const [coluna] = await fake.world("kanban_colunas");
    const [selecao] = await fake.add("selecoes", [{ formando_nome: "Zip/Teste", status: "Concluida", em_producao: 1 }]);
    await fake.add("kanban_cards", [{ selecao_id: selecao.id, coluna_id: coluna.id, ordem: 999 }]);
    const base = `https://files.cdn.localhost:${downloads.port}/file`;
    await fake.add("selecao_fotos", [
      { selecao_id: selecao.id, nome_arquivo: "final01.jpg", selecionada: 1, url_original: `${base}/final01.jpg?size=3000&seed=1` },
      { selecao_id: selecao.id, nome_arquivo: "final02.jpg", selecionada: 1, url_original: `${base}/final02.jpg?size=5000&seed=2` },
      { selecao_id: selecao.id, nome_arquivo: "extra.jpg", selecionada: 0, url_original: `${base}/extra.jpg?size=10` },
    ]);
    await session.execute(`document.querySelector('.producao [title="Atualizar"]').click()`);
    const main = await session.cmd("GET", "/window");
    const known = await session.windowHandles();
    await waitFor(() => session.execute(`
      const card = document.querySelector('.kb-card[data-selecao-id="${selecao.id}"]');
      if (!card) return false;
      [...card.querySelectorAll("button")].find((b) => b.textContent === "Detalhes").click();
      return true;`), { what: "the new card's Detalhes" });
    await switchToNewWindow(session, known, ".pd-window");
    await waitFor(async () => (await text(session, ".pd-names")) === "final01\nfinal02", { what: "the chosen names" });

    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-zip-"));
    const chosen = path.join(dir, "escolhidas");
    await invoke(session, "e2e_answer_dialogs", { answers: [[chosen]] });
    await clickText(session, ".pd-files button", "Baixar Fotos (Alta)");
    await waitFor(() => session.execute(`return [...document.querySelectorAll(".toast")].some((t) => t.textContent.includes("ZIP salvo com sucesso"))`),
      { what: "the saved toast", timeoutMs: 30000 });
    const seen = (await invoke(session, "e2e_dialogs_seen")).value.at(-1);
    assert.equal(seen.defaultPath, "Zip_Teste_fotos_alta.zip");
    const listing = execFileSync("python3", ["-c",
      "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); print('\\n'.join(f'{i.filename} {i.file_size}' for i in z.infolist()))",
      `${chosen}.zip`], { encoding: "utf8" }).trim().split("\n");
    assert.deepEqual(listing, ["fotos/final01.jpg 3000", "fotos/final02.jpg 5000"]);

    await session.cmd("DELETE", "/window");
    await session.cmd("POST", "/window", { handle: main });
  });

  e2e("an appointment opens in its own window, which lets go of the handed-over record", async () => {
    await openSection(session, "Agenda");
    const main = await session.cmd("GET", "/window");
    const known = await session.windowHandles();
    await waitFor(() => session.execute(`return document.querySelectorAll(".ag-event").length > 3`), { what: "the day's shoots" });
    const id = await session.execute(`const e = document.querySelector(".ag-event"); e.click(); return Number(e.dataset.agendamentoId);`);
    await switchToNewWindow(session, known, ".ag-window");
    await waitFor(async () => (await text(session, ".ag-finance__badge")) !== "Carregando…", { what: "the financial state" });
    assert.equal(await text(session, ".ag-window__head h2"), "Detalhes do Agendamento");
    assert.equal(await session.execute(`return localStorage.getItem("agenda-detalhe-" + arguments[0])`, id), null);
    // The client's phone goes to the desktop's opener; the window stays on the application's page.
    const tel = await session.execute(`const a = document.querySelector('.ag-contacts a[href^="tel:"]'); a.click(); return a.getAttribute("href");`);
    await waitFor(async () => (await invoke(session, "e2e_opened_urls")).value.includes(tel), { what: "the opener to get the phone link" });
    assert.match(tel, /^tel:\d+$/);
    assert.equal(await text(session, ".ag-window__head h2"), "Detalhes do Agendamento");
    await session.cmd("DELETE", "/window");
    await session.cmd("POST", "/window", { handle: main });
  });
});
