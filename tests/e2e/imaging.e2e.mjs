// The image tools on the real binary, signed in against the fake API: the optimiser screen on a
// folder of generated JPEGs (chosen through the test's dialog answers), and the editor section
// rendering a preset to the printer folder.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { spawnApiServer } from "../fakes/api/process.mjs";
import { artifacts, freshHome, invoke, startApp, startDisplay, startKeyring, stopAll, withScreenshot } from "./lib/harness.mjs";
import { buttonXpath, clickXpath, signInDemo } from "./lib/signin.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const text = (session, css) => session.execute(`return document.querySelector(arguments[0])?.textContent ?? null`, css);
const click = clickXpath;
const button = buttonXpath;

// Screenshots of a screen in both palettes, kept with the suite's artifacts.
async function shoot(session, name) {
  fs.mkdirSync(artifacts, { recursive: true });
  for (const theme of ["light", "dark"]) {
    // The screenshot shows the last painted frame: let two frames paint the new palette first.
    await session.executeAsync(`const [theme, done] = arguments; document.documentElement.dataset.theme = theme;
      requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`, theme);
    fs.writeFileSync(path.join(artifacts, `${name}-${theme}.png`), Buffer.from(await session.screenshot(), "base64"));
  }
  await session.execute(`document.documentElement.dataset.theme = "light"`);
}

function jpeg(file, size, source = "testsrc2") {
  execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `${source}=size=${size}`, "-frames:v", "1", "-q:v", "1", file]);
}

describe("the image tools", () => {
  let display, keyring, fake, app, session;
  const home = freshHome();
  const photos = fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-imaging-"));
  const e2e = (name, fn) => test(name, () => withScreenshot(session, name, fn));

  before(async () => {
    display = await startDisplay();
    keyring = await startKeyring(home);
    fake = await spawnApiServer(["--seed", "demo", "--no-storage"]);
    app = await startApp({ display: display.display, home, bus: keyring.address });
    session = app.session;
    await signInDemo(session);
  });
  after(async () => {
    await stopAll(app, fake, keyring, display);
    fs.rmSync(photos, { recursive: true, force: true });
  });

  e2e("the optimiser shrinks a folder of JPEGs three at a time and writes each beside its original", async () => {
    const folder = path.join(photos, "lote");
    fs.mkdirSync(folder);
    for (const [name, size] of [["a.jpg", "800x600"], ["b.JPG", "640x640"], ["c.jpeg", "1024x512"]]) jpeg(path.join(folder, name), size);
    fs.copyFileSync(path.join(folder, "a.jpg"), path.join(folder, "d.png"));
    const before = Object.fromEntries(fs.readdirSync(folder).map((f) => [f, fs.statSync(path.join(folder, f)).size]));

    await click(session, `//button[@aria-label="Otimizar"]`);
    await waitFor(() => text(session, ".otim__empty"), { what: "the empty queue" });
    assert.deepEqual(await invoke(session, "e2e_answer_dialogs", { answers: [[folder]] }), { ok: true, value: null });
    await click(session, button("Adicionar pasta"));
    await waitFor(async () => (await session.execute(`return document.querySelectorAll(".otim__item").length`)) === 3,
      { what: "three queued photos" });
    await waitFor(() => session.execute(`return document.body.textContent.includes("1 arquivo(s) ignorado(s) — só JPEG é otimizado.")`),
      { what: "the ignored toast" });
    await click(session, button("Otimizar (3)"));
    await waitFor(async () => (await text(session, ".otim__stats"))?.includes("3/3 processadas"), { what: "three processed", timeoutMs: 60000 });

    const lines = await session.execute(`return [...document.querySelectorAll(".otim__line")].map((e) => e.textContent.trim())`);
    assert.equal(lines.length, 3);
    for (const line of lines) assert.match(line, /^\d+ KB → \d+ KB −\d+% · q\d+ · \d+×\d+$/);
    for (const [input, output] of [["a.jpg", "a_otim.jpg"], ["b.JPG", "b_otim.JPG"], ["c.jpeg", "c_otim.jpeg"]]) {
      const bytes = fs.readFileSync(path.join(folder, output));
      assert.deepEqual([...bytes.subarray(0, 2)], [0xff, 0xd8], output);
      assert.ok(bytes.length < before[input], `${output} is smaller than ${input}`);
      assert.equal(fs.statSync(path.join(folder, input)).size, before[input], `${input} is untouched`);
    }
    const seen = (await invoke(session, "e2e_dialogs_seen")).value;
    assert.deepEqual(seen.map((d) => [d.kind, d.title, d.directory]), [["open", "Adicionar pasta de fotos", true]]);
    await shoot(session, "imaging-optimiser");
  });

  e2e("the editor section prints a photo with a preset into the printer folder", async () => {
    const printer = path.join(photos, "impressora");
    fs.mkdirSync(printer);
    const photo = path.join(photos, "IMG_1234.jpg");
    jpeg(photo, "1200x800", "testsrc");
    await session.execute(`localStorage.setItem("vamoli_uploader_print_dir", arguments[0])`, printer);

    await click(session, `//button[@aria-label="Editor"]`);
    await invoke(session, "e2e_answer_dialogs", { answers: [[photo]] });
    await click(session, `//div[contains(@class,"edsec-empty")]//button[normalize-space(.)="Adicionar fotos"]`, "the add button");
    await waitFor(() => session.execute(`return document.querySelector(".foto-editor .editor-overlay") === null &&
      document.querySelector(".foto-editor canvas.editor-canvas")?.width > 0`), { what: "the photo in the editor", timeoutMs: 30000 });

    await click(session, `//button[.//span[normalize-space(.)="Recomendado"]]`, "the Recomendado group");
    await click(session, button("P&B Contraste alto"));
    await waitFor(async () => (await text(session, ".editor-changes"))?.includes("Saturação-100"), { what: "the change list" });
    await click(session, `//button[contains(normalize-space(.),"Enviar para impressão")]`);
    await waitFor(() => session.execute(`return document.body.textContent.includes("Foto enviada para a pasta da impressora.")`),
      { what: "the printed toast", timeoutMs: 60000 });

    const printed = fs.readFileSync(path.join(printer, "IMG_1234.jpg"));
    assert.deepEqual([...printed.subarray(0, 2)], [0xff, 0xd8]);
    // Black and white at full size: no pixel keeps a colour.
    const size = execFileSync("ffprobe", ["-v", "error", "-select_streams", "v", "-show_entries", "stream=width,height", "-of", "csv=p=0",
      path.join(printer, "IMG_1234.jpg")], { encoding: "utf8" }).trim();
    assert.equal(size, "1200,800");
    const rgb = execFileSync("ffmpeg", ["-v", "error", "-i", path.join(printer, "IMG_1234.jpg"), "-vf", "scale=40:40", "-f", "rawvideo",
      "-pix_fmt", "rgb24", "-"]);
    let spread = 0;
    for (let i = 0; i < rgb.length; i += 3) spread = Math.max(spread, Math.abs(rgb[i] - rgb[i + 1]), Math.abs(rgb[i + 1] - rgb[i + 2]));
    assert.ok(spread <= 12, `colour spread ${spread}`);
    assert.equal(await session.execute(`return document.querySelector(".edsec-thumb__badge")?.textContent ?? null`), "Editada");

    await click(session, `//button[.//span[normalize-space(.)="Histograma"]]`, "the histogram panel");
    await click(session, button("Antes/Depois"));
    await waitFor(async () => (await text(session, ".editor-hist__facts"))?.includes("Realces"), { what: "the histogram" });
    await shoot(session, "imaging-editor");
  });
});
