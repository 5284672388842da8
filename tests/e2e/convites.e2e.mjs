// The invitation flow on the real binary under Xvfb, against the fake business API with the demo
// seed: a class's invitations proofed, rendered at full resolution and written as JPEG files into
// a folder and as an imposed print PDF, both chosen through the dialog hook, and the PDF checked by
// qpdf and pdfinfo.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { solidJpeg } from "../fakes/api/jpeg.mjs";
import { spawnApiServer } from "../fakes/api/process.mjs";
import { answerDialogs, click, openProductionLine, quit, signedIn, until } from "./lib/esteira.mjs";
import { freshHome, invoke, startApp, startDisplay, startKeyring, stopAll, userDirs, withScreenshot } from "./lib/harness.mjs";
import { clickXpath, signInDemo } from "./lib/signin.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const bodyHas = (session, text) => session.execute(`return document.body.textContent.includes(arguments[0])`, text);
const headerButton = (label) => `//header[contains(@class,"esteira-head")]//button[normalize-space(.)="${label}"]`;
const enabled = (session, xpath) => session.execute(`
  const el = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
  return el !== null && !el.disabled;`, xpath);

/** Width and height from a JPEG's frame header. */
function jpegSize(bytes) {
  for (let i = 2; i + 9 < bytes.length;) {
    if (bytes[i] !== 0xff) { i++; continue; }
    const m = bytes[i + 1];
    if (m >= 0xc0 && m <= 0xcf && m !== 0xc4 && m !== 0xc8 && m !== 0xcc) return [bytes.readUInt16BE(i + 7), bytes.readUInt16BE(i + 5)];
    i += 2 + bytes.readUInt16BE(i + 2);
  }
  return null;
}

describe("the invitation flow", () => {
  let display, keyring, fake, app, session;
  const home = freshHome();
  const out = fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-convites-"));
  const e2e = (name, fn) => test(name, () => withScreenshot(session, name, fn));

  before(async () => {
    display = await startDisplay();
    keyring = await startKeyring(home);
    fake = await spawnApiServer(["--seed", "demo"]);
    // The pictures come from the fake's CDN host, under the fake's test certificate authority.
    app = await startApp({ display: display.display, home, bus: keyring.address, env: { VAMOLI_TEST_CA_FILE: fake.ca } });
    session = app.session;
    await signInDemo(session);
  });
  after(async () => {
    await stopAll(app, fake, keyring, display);
    fs.rmSync(out, { recursive: true, force: true });
  });

  e2e("a class's invitations go out as JPEG files and as an imposed PDF that a reader accepts", async () => {
    await clickXpath(session, `//*[@aria-label="Esteira"]`, "the production line section");
    await clickXpath(session, `//button[contains(@class,"esteira-mode")][.//strong[normalize-space(.)="Esteira de Convite"]]`, "the invitation mode");

    // Class, graduates and the class's saved layout.
    await clickXpath(session, `//button[contains(@class,"convite-turma")][contains(normalize-space(.),"Medicina 2026")]`, "the class card");
    await waitFor(() => bodyHas(session, "Formandos do lote"), { what: "the graduates step" });
    await waitFor(() => enabled(session, headerButton("Continuar com 12 convite(s)")), { what: "twelve included graduates" });
    await clickXpath(session, headerButton("Continuar com 12 convite(s)"));
    await waitFor(() => enabled(session, headerButton("Continuar para as provas")), { what: "the class's layout", timeoutMs: 60000 });
    await clickXpath(session, headerButton("Continuar para as provas"));

    // Proofs.
    await waitFor(() => bodyHas(session, "12 convite(s) montados com o layout Convite Medicina 2026."), { what: "the proofs", timeoutMs: 60000 });
    await waitFor(() => session.execute(`return [...document.querySelectorAll(".convite-prova canvas")].filter((c) => c.width > 1).length >= 4`),
      { what: "the first proofs drawn", timeoutMs: 60000 });
    // The proofs drew copies that the native side scaled down to their size (shorter side "-N"),
    // not the 600 x 800 originals.
    const preview = path.join(userDirs(home).cache, "preview");
    const copies = () => fs.readdirSync(preview).filter((f) => /^[0-9a-f]{16}-\d+\.jpg$/.test(f));
    await waitFor(() => copies().length > 0, { what: "the proofs' reduced copies" });
    for (const f of copies()) {
      const side = Number(/-(\d+)\.jpg$/.exec(f)[1]);
      const [w, h] = jpegSize(fs.readFileSync(path.join(preview, f)));
      assert.ok(side < 600 && Math.min(w, h) >= side && Math.min(w, h) <= side + 1 && Math.max(w, h) <= Math.ceil(side * 4 / 3), `${f}: ${w}x${h}`);
    }
    await clickXpath(session, headerButton("Gerar 12 convite(s)"));

    // Destinations: the folder (chosen now) and the PDF (path answered when the run asks for it).
    await waitFor(() => bodyHas(session, "Saída dos convites"), { what: "the output step" });
    const folder = path.join(out, "pasta");
    fs.mkdirSync(folder);
    const pdf = path.join(out, "convites-medicina.pdf");
    assert.deepEqual(await invoke(session, "e2e_answer_dialogs", { answers: [[folder], [pdf]] }), { ok: true, value: null });
    await clickXpath(session, `//button[normalize-space(.)="Escolher pasta"]`);
    await waitFor(() => bodyHas(session, folder), { what: "the chosen folder" });
    await clickXpath(session, `//section[contains(@class,"convite-destino")][.//strong[normalize-space(.)="PDF de impressão"]]//input[@type="checkbox"]`);
    await waitFor(() => bodyHas(session, "Cabem 1 convite(s) por folha (1 × 1) — 12 folha(s)."), { what: "the sheet's grid" });
    await clickXpath(session, headerButton("Gerar 12 convite(s)"));
    await waitFor(() => bodyHas(session, "Convites gerados!"), { what: "the finished run", timeoutMs: 240000 });

    const lines = await session.execute(`return [...document.querySelectorAll(".convite-resumo li")].map((li) => li.textContent)`);
    assert.deepEqual(lines, ["12 arquivo(s) em pasta", "PDF com 12 convite(s) salvo"]);

    const files = fs.readdirSync(folder).sort();
    assert.equal(files.length, 12);
    assert.ok(files.includes("01-Ana-DAvila-Souza.jpg"), files.join(", "));
    assert.ok(files.every((f) => /^\d\d-[A-Za-z0-9-]+\.jpg$/.test(f)), files.join(", "));
    for (const f of files) assert.deepEqual(jpegSize(fs.readFileSync(path.join(folder, f))), [1181, 1772], f);

    const check = spawnSync("qpdf", ["--check", pdf], { encoding: "utf8" });
    assert.equal(check.status, 0, check.stdout + check.stderr);
    const info = spawnSync("pdfinfo", [pdf], { encoding: "utf8" }).stdout;
    assert.match(info, /^Pages:\s+12$/m);
    assert.match(info, /^Page size:\s+595\.28 x 841\.89 pts \(A4\)$/m);
    assert.match(info, /^Title:\s+Convites Medicina 2026$/m);

    await waitFor(async () => (await fake.log()).some((e) => e.method === "POST" && e.path.endsWith("/convites/gerados")),
      { what: "the generated batch recorded" });
    // Every graduate's original and the class art came from the CDN host, not from a placeholder.
    const pictures = new Set((await fake.log("midia")).map((e) => e.path));
    assert.ok(pictures.has("/uploads/convites/artes/medicina-2026.png"), [...pictures].join(", "));
    assert.equal([...pictures].filter((p) => /^\/uploads\/convites\/fotos\/\d+-1\.jpg$/.test(p)).length, 12, [...pictures].join(", "));
  });
});

/** The share of a JPEG's pixels near the colour, decoded by ffmpeg. */
function shareOf(file, [r, g, b]) {
  const out = spawnSync("ffmpeg", ["-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], { maxBuffer: 64 << 20 });
  assert.equal(out.status, 0, String(out.stderr));
  const px = out.stdout;
  let near = 0;
  for (let i = 0; i + 2 < px.length; i += 3) {
    if (Math.abs(px[i] - r) < 40 && Math.abs(px[i + 1] - g) < 40 && Math.abs(px[i + 2] - b) < 40) near++;
  }
  return near / (px.length / 3);
}

describe("an invitation photo picked on this computer", () => {
  let display, keyring, fake;
  const home = freshHome();
  const out = fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-convites-local-"));
  const MAGENTA = [255, 0, 255];
  before(async () => {
    display = await startDisplay();
    keyring = await startKeyring(home);
    fake = await spawnApiServer(["--seed", "demo"]);
  });
  after(async () => {
    await stopAll(fake, keyring, display);
    fs.rmSync(out, { recursive: true, force: true });
  });
  const launch = () => startApp({ display: display.display, home, bus: keyring.address, env: { VAMOLI_TEST_CA_FILE: fake.ca } });
  const card = (n) => `(//div[contains(concat(" ", normalize-space(@class), " "), " convite-formando ")])[${n}]`;
  const pickFor = async (session, n, file) => {
    await answerDialogs(session, [[file]]);
    await click(session, `${card(n)}//button[normalize-space(.)="Foto"]`, `the photo button of card ${n}`);
    await waitFor(() => session.execute(`
      const img = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
      return img !== null && img.src.includes(arguments[1]);`, `${card(n)}//button[contains(@class,"convite-formando__thumb")]//img`, path.basename(file)),
    { what: `the picked photo on card ${n}` });
  };

  test("survives a restart: it is allowed again, drawn into the output, and a lost one is warned of", async () => {
    const fotos = path.join(home, "Fotos");
    fs.mkdirSync(fotos, { recursive: true });
    const kept = path.join(fotos, "ana-local.jpg");
    const lost = path.join(fotos, "perdida-local.jpg");
    fs.writeFileSync(kept, solidJpeg(800, 1000, MAGENTA));
    fs.writeFileSync(lost, solidJpeg(800, 1000, MAGENTA));

    let app = await launch();
    try {
      await withScreenshot(app.session, "convite-local-1", async () => {
        await signedIn(app.session);
        await openProductionLine(app.session);
        await click(app.session, `//button[contains(@class,"esteira-mode")][.//strong[normalize-space(.)="Esteira de Convite"]]`, "the invitation mode");
        await click(app.session, `//button[contains(@class,"convite-turma")][contains(normalize-space(.),"Medicina 2026")]`, "the class card");
        await until(app.session, "Formandos do lote");
        await pickFor(app.session, 1, kept);
        await pickFor(app.session, 2, lost);
        await click(app.session, headerButton("Continuar com 12 convite(s)"));
        await click(app.session, headerButton("Continuar para as provas"));
        await until(app.session, "12 convite(s) montados com o layout Convite Medicina 2026.");
      });
      await quit(app, home);
    } finally {
      await app.stop();
    }
    // One of the two files is gone by the next start.
    fs.rmSync(lost);

    app = await launch();
    try {
      await withScreenshot(app.session, "convite-local-2", async () => {
        await signedIn(app.session);
        await openProductionLine(app.session);
        await until(app.session, "12 convite(s) montados com o layout Convite Medicina 2026.");
        await until(app.session, "1 convite(s) sem foto em alta.");
        await click(app.session, headerButton("Gerar 12 convite(s)"));
        await until(app.session, "Saída dos convites");
        await answerDialogs(app.session, [[out]]);
        await click(app.session, `//button[normalize-space(.)="Escolher pasta"]`);
        await waitFor(() => bodyHas(app.session, out), { what: "the chosen folder" });
        await click(app.session, headerButton("Gerar 12 convite(s)"));
        await until(app.session, "Convites gerados!");
        const lines = await app.session.execute(`return [...document.querySelectorAll(".convite-resumo li")].map((li) => li.textContent)`);
        assert.deepEqual(lines, ["12 arquivo(s) em " + path.basename(out), "⚠ 1 convite(s) sem foto em alta (impressos da miniatura)"]);
      });
      await quit(app, home);
    } finally {
      await app.stop();
    }
    const files = fs.readdirSync(out).sort();
    assert.equal(files.length, 12, files.join(", "));
    // The first graduate's invitation holds the picked photo, not the empty placeholder; the
    // second one's file was lost, so its invitation cannot.
    const share = files.map((f) => shareOf(path.join(out, f), MAGENTA));
    assert.ok(share[0] > 0.05, `the picked photo covers ${share[0]} of ${files[0]}`);
    assert.ok(share[1] < 0.001, `the lost photo covers ${share[1]} of ${files[1]}`);
  });
});
