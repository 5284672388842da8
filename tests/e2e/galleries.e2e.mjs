// The galleries section on the real binary against the fake business API: a gallery opened from
// the sidebar, three photos dropped into it and uploaded, its photos painted, one photo opened in
// the preview window and deleted there with its confirmation, and the spreadsheet export written
// through the save dialog, byte for byte; and the separation's mass reading confirmed through the
// page's own script dialog.
// With VAMOLI_E2E_REVIEW set, screenshots of the screens in both palettes go to the artifacts.

import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { picturePng } from "../fakes/api/png.mjs";
import { spawnApiServer } from "../fakes/api/process.mjs";
import {
  artifacts, dropPaths, freshHome, invoke, pageRendered, startApp, startDisplay, startKeyring, startWindowManager, stopAll, withScreenshot,
} from "./lib/harness.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const GALLERY = "Colação Medicina 2025";

async function switchTo(session, label) {
  return waitFor(async () => {
    for (const handle of await session.windowHandles()) {
      await session.cmd("POST", "/window", { handle });
      if ((await session.execute("return window.__VAMOLI__ && window.__VAMOLI__.label").catch(() => null)) === label) return true;
    }
    return false;
  }, { what: `the window ${label}` });
}

// Clicks the first element of the selector whose text (or aria-label) is the label, in the page.
async function clickText(session, selector, label) {
  await waitFor(() => session.execute(`
    const el = [...document.querySelectorAll(arguments[0])].find((e) =>
      e.textContent.trim() === arguments[1] || e.getAttribute("aria-label") === arguments[1]);
    if (!el || el.disabled) return false;
    el.click();
    return true;`, selector, label), { what: `${selector} "${label}"` });
}

async function typeInto(session, placeholder, text) {
  const element = await waitFor(() => session.findCss(`input[placeholder="${placeholder}"]`).catch(() => null),
    { what: `the field ${placeholder}` });
  await session.sendKeys(element, text);
}

async function review(session, name) {
  if (!process.env.VAMOLI_E2E_REVIEW) return;
  fs.mkdirSync(artifacts, { recursive: true });
  fs.writeFileSync(path.join(artifacts, `review-${name}.png`), Buffer.from(await session.screenshot(), "base64"));
}

async function setTheme(session, pref) {
  await invoke(session, "plugin:event|emit", { event: "uploader:theme-changed", payload: { pref } });
  await waitFor(() => session.execute("return document.documentElement.dataset.theme === arguments[0]", pref).catch(() => false),
    { what: `the ${pref} palette`, timeoutMs: 5000 }).catch(() => {});
}

// The photos painted in the grid: tiles whose image has arrived. The grid is scrolled into view
// first, as its thumbnails load lazily.
const paintedTiles = (session) => session.execute(`
  document.querySelector(".gal-photos")?.scrollIntoView();
  return [...document.querySelectorAll(".gal-grid .gal-tile img")].filter((i) => i.complete && i.naturalWidth > 0).length`);

// The spreadsheet as the export must write it, from the photos the fake holds.
function expectedCsv(fotos) {
  const cell = (v) => (/[";,\r\n]/.test(v) ? `"${v.replace(/"/g, '""')}"` : v);
  const lines = ["#;Nome do Arquivo;Nome Original", ...fotos.map((f, i) =>
    [String(i + 1), f.nome_arquivo ?? "", f.nome_original || f.nome_arquivo || ""].map(cell).join(";"))];
  return `\uFEFF${lines.join("\r\n")}`;
}

describe("galleries", () => {
  let display, wm, keyring, fake, app;
  const home = freshHome();
  before(async () => {
    display = await startDisplay();
    wm = await startWindowManager(display.display);
    keyring = await startKeyring(home);
    fake = await spawnApiServer(["--seed", "demo", "--no-storage"]);
    app = await startApp({ display: display.display, home, bus: keyring.address });
  });
  after(() => stopAll(app, fake, keyring, wm, display));

  test("open a gallery, upload three photos, preview and delete one, export the spreadsheet", async () => {
    const { session } = app;
    await withScreenshot(session, "galleries", async () => {
      await pageRendered(session);
      await waitFor(() => session.execute(`return document.querySelector(".login-card") !== null`), { what: "the login screen" });
      await typeInto(session, "voce@exemplo.com", "demo");
      await typeInto(session, "••••••••", "demo1234");
      await clickText(session, "button", "Entrar");
      await waitFor(() => session.execute(`return document.querySelectorAll(".gal-sidebar .gal-item strong").length >= 6`),
        { what: "the galleries in the sidebar" });
      await review(session, "home-light");

      await session.execute(`[...document.querySelectorAll(".gal-item strong")].find((s) => s.textContent === arguments[0])
        .closest("button").click()`, GALLERY);
      await waitFor(async () => (await paintedTiles(session)) === 12, { what: "12 photos painted" });
      // The window never scrolls as a page: nothing of the gallery screen reaches below it, or a
      // wheel at the end of the screen's own scrolling would carry the top bar away.
      assert.deepEqual(await session.execute("return [document.scrollingElement.scrollHeight, innerHeight]"),
        await session.execute("return [innerHeight, innerHeight]"));

      // Three photos dropped on the drop zone go up and show in the grid.
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-fotos-"));
      const files = ["NOVA_1.png", "NOVA_2.png", "NOVA_3.png"].map((name, i) => {
        const file = path.join(dir, name);
        fs.writeFileSync(file, picturePng(`nova-${i}`, 1600, 1200));
        return file;
      });
      const zone = await waitFor(() => session.execute(`const z = document.querySelector(".upload-dropzone");
        if (!z) return null; const r = z.getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }`),
      { what: "the drop zone" });
      assert.equal(await dropPaths(session, files, zone), true);
      await waitFor(async () => (await fake.log()).filter((e) => e.method === "POST" && e.path === "/api/galleries/1/photos").length >= 1,
        { what: "the upload", timeoutMs: 60000 });
      await waitFor(async () => (await paintedTiles(session)) === 15, { what: "15 photos painted", timeoutMs: 60000 });
      const uploaded = (await fake.world("galeria_fotos")).filter((f) => f.galeria_id === 1 && /^NOVA_/.test(f.nome_original));
      assert.deepEqual(uploaded.map((f) => f.nome_original).sort(), ["NOVA_1.jpg", "NOVA_2.jpg", "NOVA_3.jpg"]);
      await review(session, "gallery-light");
      await setTheme(session, "dark");
      await review(session, "gallery-dark");
      await setTheme(session, "light");

      // The preview window: the oldest photo of the page (the grid shows the newest first).
      await session.execute(`document.querySelector('.gal-tile:last-child [aria-label="Abrir preview em alta"]').click()`);
      await switchTo(session, "child-preview");
      await waitFor(() => session.execute(`const i = document.querySelector(".gal-preview__img");
        return !!i && i.complete && i.naturalWidth > 0 && !i.classList.contains("is-hidden")`), { what: "the preview's photo" });
      assert.equal(await session.execute(`return document.querySelector(".gal-preview__name").textContent`), "DSC_0001.jpg");
      await review(session, "preview");
      await clickText(session, ".gal-preview__actions button", "Excluir");
      await clickText(session, ".gal-preview__actions button", "Confirmar exclusão");
      await waitFor(async () => (await fake.log()).some((e) => e.method === "DELETE" && e.path === "/api/galerias-admin/fotos/1"),
        { what: "the photo's deletion" });
      await waitFor(async () => (await session.windowHandles()).length === 1, { what: "the preview window to close" });
      await switchTo(session, "main");
      await waitFor(async () => (await session.execute(`return document.querySelectorAll(".gal-grid .gal-tile").length`)) === 14,
        { what: "the grid without the deleted photo" });

      // The export: the save dialog answers a path of the test's, and the file holds the index's photos.
      const dest = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-csv-")), "fotos.csv");
      assert.equal((await invoke(session, "e2e_answer_dialogs", { answers: [[dest]] })).ok, true);
      await clickText(session, ".gal-view__actions button", "Exportar Excel");
      await waitFor(() => fs.existsSync(dest), { what: "the exported spreadsheet" });
      const fotos = (await fake.world("galeria_fotos")).filter((f) => f.galeria_id === 1);
      assert.equal(fotos.length, 14);
      await waitFor(() => fs.readFileSync(dest, "utf8") === expectedCsv(fotos), { what: "the spreadsheet's bytes", timeoutMs: 5000 });
      await review(session, "after-export");
    });
  });

  test("the mass reading asks through the page's own confirmation dialog", async () => {
    const { session } = app;
    await withScreenshot(session, "galleries-confirm", async () => {
      await switchTo(session, "main");
      await clickText(session, ".gal-panel button", "Expandir");
      await fake.clearLog();
      const button = `const b = [...document.querySelectorAll(".gal-panel button")]
        .find((x) => x.textContent.startsWith("Nova leitura em todos")); if (!b || b.disabled) return false;`;
      await waitFor(() => session.execute(`${button} return true;`), { what: "the mass reading's button" });
      // Clicked after the script has answered: the dialog blocks the page until it is answered. On
      // a loaded machine the dialog may still open before the answer leaves, and WebDriver then
      // reports the open dialog instead: the click happened all the same.
      await session.execute(`${button} setTimeout(() => b.click(), 0); return true;`).catch((e) => {
        if (e?.value?.error !== "unexpected alert open") throw e;
      });
      // window.confirm shows WebKitGTK's own script dialog, which WebDriver answers in an e2e build.
      const text = await waitFor(() => session.cmd("GET", "/alert/text").catch(() => null), { what: "the confirmation dialog" });
      assert.equal(text, "Reprocessar a separação facial de TODOS os formandos da turma? Isso consome Rekognition (limite de 3 por dia nesta galeria).");
      await session.cmd("POST", "/alert/accept", {});
      await waitFor(async () => (await fake.log()).some((e) => e.method === "POST" && e.path === "/api/admin/galerias-facial/1/separacao/nova-leitura-todos"),
        { what: "the mass reading" });
      await waitFor(() => session.execute(`return [...document.querySelectorAll(".toast")].some((t) => t.textContent.includes("formando(s) reenfileirado(s). Restam 2 leituras em massa hoje."))`),
        { what: "the mass reading's toast" });
    });
  });
});
