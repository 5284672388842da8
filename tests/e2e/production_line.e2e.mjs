// The production line end to end on the real binary against the fake API and its object storage:
// a studio flow from a concluded selection to a published delivery whose photos reach the fake,
// quit by the user halfway through the sending and resumed where it stopped after the restart;
// a gallery flow from a folder to a new gallery; and the studio flow taking its originals from the
// fake NAS set up as the sandbox sets it up. Originals are generated JPEGs in the user's own
// folders; folders are chosen through the e2e build's dialog hook.

import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { spawnApiServer } from "../fakes/api/process.mjs";
import {
  answerDialogs, click, clickButton, clickButtonStarting, LONG, openProductionLine, quit, shown, signedIn, studioToDelivery, until, writeJpegs,
} from "./lib/esteira.mjs";
import { freshHome, startApp, startDisplay, startKeyring, stopAll, withScreenshot } from "./lib/harness.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const fakes = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../fakes");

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
        await studioToDelivery(app.session, selecao.id, originals, fotos.length);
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
        const input = await app.session.findCss(`input[placeholder="Ex.: Sessão de Graduella — Turma 2025"]`);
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

  test("the studio flow takes its originals from the NAS set up as the sandbox sets it up", async () => {
    // The sandbox's own steps: the demo originals written by its script, served by the fake NAS,
    // the NAS settings in the page's preferences and the password in the Secret Service.
    const nasHome = freshHome();
    const nasKeyring = await startKeyring(nasHome);
    const originals = path.join(nasHome, "Originais");
    execFileSync(process.execPath, [path.join(fakes, "sandbox-originals.mjs"), fake.controlUrl, originals]);
    const nas = spawn(process.execPath, [path.join(fakes, "synology-server.mjs"), "--serve", `/photo/Originais=${originals}`, "--account", "estudio:segredo-e2e"],
      { stdio: ["pipe", "pipe", "inherit"] });
    let app;
    try {
      const hello = JSON.parse(await new Promise((resolve, reject) => {
        let text = "";
        nas.stdout.on("data", (d) => {
          text += d;
          if (text.includes("\n")) resolve(text.split("\n")[0]);
        });
        nas.once("exit", (code) => reject(new Error(`the fake NAS ended (${code})`)));
      }));
      const demo = (await fake.world("users")).find((u) => u.username === "demo");
      execFileSync("python3", [path.join(fakes, "seed-local-storage.py"), path.join(nasHome, "data", "app.vamoligraduella.uploader"),
        `vamoli_uploader_esteira_prefs_v1:${demo.tenant_id}`,
        JSON.stringify({ synology: { host: "127.0.0.1", port: hello.httpPort, https: false, account: "estudio", password: "", folders: ["/photo/Originais"], allowInvalidCert: false } })]);
      execFileSync("secret-tool", ["store", "--label", `Vamoli Uploader: synology.password.${demo.tenant_id}`, "service", "app.vamoligraduella.uploader",
        "account", `synology.password.${demo.tenant_id}`], { input: "segredo-e2e", env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: nasKeyring.address } });

      const id = Number(fs.readdirSync(originals).find((d) => d.startsWith("Selecao-")).slice("Selecao-".length));
      const selecao = (await fake.world("selecoes")).find((s) => s.id === id);
      const formando = (await fake.world("formandos")).find((f) => f.id === selecao.formando_id);
      const names = fs.readdirSync(path.join(originals, `Selecao-${id}`)).sort();

      app = await startApp({ display: display.display, home: nasHome, bus: nasKeyring.address, env: { VAMOLI_TEST_CA_FILE: fake.ca } });
      await withScreenshot(app.session, "production-nas", async () => {
        await signedIn(app.session);
        await openProductionLine(app.session);
        await clickButtonStarting(app.session, "Esteira do Estúdio");
        const search = await waitFor(() => app.session.findCss(`input[placeholder="Buscar por formando, turma ou nº da seleção…"]`).catch(() => null),
          { what: "the selection search" });
        await app.session.sendKeys(search, formando.nome_completo);
        await click(app.session, `//button[contains(@class,"esteira-selecao")][.//small[normalize-space(.)="#${id}" or starts-with(normalize-space(.),"#${id} ·")]]`,
          "the selection");
        await until(app.session, "Onde estão os originais?");
        // No local folder: every original comes from the NAS the step signed in to by itself.
        for (const name of names) await until(app.session, `NAS: /photo/Originais/Selecao-${id}/${name}`);
        await clickButton(app.session, "Continuar");
        await clickButtonStarting(app.session, "Processar");
        await until(app.session, `${names.length} editada(s)`);
      });
    } finally {
      await app?.stop();
      nas.stdin.end();
      await nasKeyring.stop();
    }
  });
});
