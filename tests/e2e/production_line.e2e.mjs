// The production line end to end on the real binary against the fake API and its object storage:
// a studio flow from a concluded selection to a published delivery whose photos reach the fake,
// quit by the user halfway through the sending and resumed where it stopped after the restart;
// and a gallery flow from a folder to a new gallery. Originals are generated JPEGs in the user's
// own folders; folders are chosen through the e2e build's dialog hook.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { spawnApiServer } from "../fakes/api/process.mjs";
import { appExited, freshHome, invoke, startApp, startDisplay, startKeyring, stopAll, withScreenshot } from "./lib/harness.mjs";
import { buttonXpath, signInDemo } from "./lib/signin.mjs";
import { waitFor } from "./lib/webdriver.mjs";

// Rendering full-size photos on a loaded two-core machine takes its time: waits on the flow's own
// progress get minutes, not the harness's default minute.
const LONG = 240000;

const shown = (session, text) =>
  session.execute(`return document.body.innerText.includes(arguments[0])`, text).catch(() => false);
const until = (session, text, timeoutMs = LONG) => waitFor(() => shown(session, text), { what: `"${text}"`, timeoutMs });

// Clicks the element once it exists and is enabled (a step's primary button is disabled while the
// step works).
async function click(session, xpath, what = xpath, timeoutMs = LONG) {
  const element = await waitFor(async () => {
    const found = await session.cmd("POST", "/element", { using: "xpath", value: xpath }).catch(() => null);
    if (!found) return null;
    const id = Object.values(found)[0];
    return (await session.cmd("GET", `/element/${id}/enabled`).catch(() => false)) ? id : null;
  }, { what, timeoutMs });
  await session.click(element);
}
const clickButton = (session, label) => click(session, buttonXpath(label), `the button ${label}`);
const clickButtonStarting = (session, label) =>
  click(session, `//button[starts-with(normalize-space(.),"${label}")]`, `the button ${label}…`);

// Signed in already when the session was remembered across the restart; else through the login.
async function signedIn(session) {
  const where = await waitFor(() => session.execute(
    `if (document.querySelector(".splash")) return null;
     if (document.querySelector(".user-btn")) return "frame";
     return document.querySelector(".login-card") ? "login" : null;`).catch(() => null), { what: "the login screen or the main frame" });
  if (where === "login") await signInDemo(session);
}

const openProductionLine = (session) => click(session, `//*[@aria-label="Esteira"]`, "the production line");

// Generated camera-sized JPEGs with the given names.
function writeJpegs(folder, names) {
  fs.mkdirSync(folder, { recursive: true });
  execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1600x1000:rate=1", "-frames:v", String(names.length),
    "-q:v", "4", path.join(folder, "frame-%03d.jpg")]);
  names.forEach((name, i) => fs.renameSync(path.join(folder, `frame-${String(i + 1).padStart(3, "0")}.jpg`), path.join(folder, name)));
}

async function answerDialogs(session, answers) {
  const answer = await invoke(session, "e2e_answer_dialogs", { answers });
  assert.equal(answer.ok, true, answer.error);
}

// The user quits with the window's own close button; WebKit writes the window's storage while the
// program ends, so the next start reads what the page saved last.
async function quit(app, home) {
  // The application ends during the click, so WebDriver may report the click itself as failed.
  await click(app.session, `//button[@aria-label="Fechar"]`, "the close button").catch(() => {});
  await appExited(home);
  await app.stop();
}

describe("production line", () => {
  let display;
  let keyring;
  let fake;
  const home = freshHome();
  before(async () => {
    display = await startDisplay();
    keyring = await startKeyring(home);
    fake = await spawnApiServer(["--seed", "demo"]);
  });
  after(() => stopAll(fake, keyring, display));
  const launch = () => startApp({ display: display.display, home, bus: keyring.address, env: { VAMOLI_TEST_CA_FILE: fake.ca } });

  test("a studio flow reaches its delivery, resumed after a restart halfway", async () => {
    const demo = (await fake.world("users")).find((u) => u.username === "demo");
    const fotosDe = new Map();
    for (const f of await fake.world("selecao_fotos")) {
      if (f.selecionada === 1 || f.selecionada === true) fotosDe.set(f.selecao_id, [...(fotosDe.get(f.selecao_id) ?? []), f]);
    }
    const comEntrega = new Set((await fake.world("entregas")).map((e) => String(e.SelecaoId)));
    // The newest concluded selection of the demo studio with a few photos and no delivery yet: it
    // shows on the first page of the list.
    const selecao = (await fake.world("selecoes"))
      .filter((s) => s.tenant_id === demo.tenant_id && s.status === "Concluida" && !comEntrega.has(String(s.id)))
      .sort((a, b) => b.id - a.id)
      .find((s) => (fotosDe.get(s.id) ?? []).length >= 4);
    assert.ok(selecao, "a concluded demo selection with photos to deliver");
    const fotos = fotosDe.get(selecao.id);
    const originals = path.join(home, "Originais", `Selecao-${selecao.id}`);
    writeJpegs(originals, fotos.map((f) => f.nome_arquivo));

    // The object store takes the first two photos and refuses the others, so the user quits with
    // the delivery halfway: two photos in, the rest failing or waiting. (Refused at once, not left
    // hanging: a transfer in flight holds the program's quit until it ends.)
    const [first, second] = fotos;
    const passes = (f) => ({ action: "delay", ms: 0, tier: "storage", method: "PUT", includes: `-${f.nome_arquivo.replace(/\.[^.]+$/, "")}.jpg`, persist: true });
    await fake.fault([passes(first), passes(second),
      { action: "status", status: 503, body: "SlowDown", contentType: "text/plain", tier: "storage", method: "PUT", persist: true }]);

    let entregaId = null;
    const delivered = async () => (await fake.world("entrega_fotos")).filter((f) => entregaId !== null && String(f.entrega_id) === String(entregaId));
    let app = await launch();
    try {
      await withScreenshot(app.session, "production-studio-1", async () => {
        await signedIn(app.session);
        await openProductionLine(app.session);
        await clickButtonStarting(app.session, "Esteira do Estúdio");
        await click(app.session, `//button[contains(@class,"esteira-selecao")][.//small[normalize-space(.)="#${selecao.id}" or starts-with(normalize-space(.),"#${selecao.id} ·")]]`,
          "the selection");
        await until(app.session, "Onde estão os originais?");
        await answerDialogs(app.session, [[originals]]);
        await clickButton(app.session, "Adicionar pasta");
        await until(app.session, `${fotos.length} em JPEG local`);
        await clickButton(app.session, "Continuar");
        await clickButtonStarting(app.session, "Processar");
        await until(app.session, `${fotos.length} editada(s)`);
        await clickButtonStarting(app.session, "Aprovar e continuar");
        await until(app.session, "Enviar para a Entrega");
        await clickButtonStarting(app.session, "Enviar");
        const entrega = await waitFor(async () => (await fake.world("entregas")).find((e) => String(e.SelecaoId) === String(selecao.id)),
          { what: "the delivery's creation", timeoutMs: LONG });
        entregaId = entrega.Id;
        await waitFor(async () => (await delivered()).length === 2, { what: "the first two photos in the delivery", timeoutMs: LONG });
      });
      await quit(app, home);
    } finally {
      await app.stop();
    }
    assert.deepEqual((await delivered()).map((f) => Number(f.selecao_foto_id)).sort(), [first.id, second.id].sort());
    await fake.clearFaults();

    // After the restart the flow opens on the delivery step it stopped at; sending again sends the
    // rest only.
    app = await launch();
    try {
      await withScreenshot(app.session, "production-studio-2", async () => {
        await signedIn(app.session);
        await openProductionLine(app.session);
        await until(app.session, "Enviar para a Entrega");
        assert.equal(await shown(app.session, `enviadas para a entrega #${entregaId} já existente`), true, "the delivery created before the restart");
        await clickButtonStarting(app.session, "Enviar");
        await until(app.session, "Entrega enviada!");
        await clickButton(app.session, "Concluir esteira");
        await until(app.session, "O que você quer editar?");
      });
      await quit(app, home);
    } finally {
      await app.stop();
    }
    const entrega = (await fake.world("entregas")).find((e) => e.Id === entregaId);
    assert.equal(entrega.Status, "Disponível");
    // Every selected photo exactly once, as a JPEG named after it.
    const sent = await delivered();
    assert.deepEqual(sent.map((f) => Number(f.selecao_foto_id)).sort((a, b) => a - b), fotos.map((f) => Number(f.id)).sort((a, b) => a - b));
    assert.deepEqual(sent.map((f) => f.NomeArquivo).sort(), fotos.map((f) => f.nome_arquivo).sort());
  });

  test("a gallery flow turns a folder of photos into a new gallery", async () => {
    const folder = path.join(home, "Fotos", "Formatura");
    const names = ["DSC_0101.jpg", "DSC_0102.jpg", "DSC_0103.jpg"];
    writeJpegs(folder, names);
    const nome = "Esteira e2e Formatura";

    const app = await launch();
    try {
      await withScreenshot(app.session, "production-gallery", async () => {
        await signedIn(app.session);
        await openProductionLine(app.session);
        await clickButtonStarting(app.session, "Esteira de Galeria");
        await until(app.session, "Fotos da galeria");
        await answerDialogs(app.session, [[folder]]);
        await clickButton(app.session, "Adicionar pasta");
        await clickButton(app.session, `Continuar (${names.length} foto(s))`);
        await clickButtonStarting(app.session, "Processar");
        await until(app.session, `${names.length} editada(s)`);
        await clickButtonStarting(app.session, "Aprovar e continuar");
        await until(app.session, "Dados da galeria");
        const input = await app.session.findCss(`input[placeholder="Ex.: Sessão de Graduella Turma 2025"]`);
        await app.session.sendKeys(input, nome);
        await click(app.session, `//input[@aria-label="Turma"]`, "the class search");
        await click(app.session, `(//ul[contains(@class,"esteira-combo-menu")]//button)[1]`, "the first class");
        await clickButton(app.session, `Criar galeria e enviar ${names.length} foto(s)`);
        await until(app.session, "Galeria criada!");
      });
    } finally {
      await app.stop();
    }
    const galeria = (await fake.world("galerias")).find((g) => g.nome === nome);
    assert.ok(galeria, "the gallery was created");
    const fotos = (await fake.world("galeria_fotos")).filter((f) => f.galeria_id === galeria.id);
    assert.deepEqual(fotos.map((f) => f.nome_original).sort(), names);
  });
});
