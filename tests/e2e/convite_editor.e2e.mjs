// The invitation layout editor on the real binary under Xvfb, against the fake business API with the
// demo seed: a frame art dropped from the file manager becomes the class art, its transparent
// windows are found on WebKit's own canvas and the photos planted under them, a box follows a real
// pointer drag, and a dropped PDF is refused.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import zlib from "node:zlib";
import { spawnApiServer } from "../fakes/api/process.mjs";
import { artifacts, dropPaths, freshHome, startApp, startDisplay, startKeyring, stopAll, withScreenshot } from "./lib/harness.mjs";
import { buttonXpath, clickXpath, signInDemo } from "./lib/signin.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const bodyHas = (session, text) => session.execute(`return document.body.textContent.includes(arguments[0])`, text);
const toasts = (session) => session.execute(`return [...document.querySelectorAll(".toast__message")].map((t) => t.textContent)`);
const layers = (session) => session.execute(`return [...document.querySelectorAll(".ce-layer-name")].map((t) => t.textContent)`);
const enabled = (session, xpath) => session.execute(`
  const el = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
  return el !== null && !el.disabled;`, xpath);
// The properties panel scrolls inside the editor: bring a control into its view before clicking.
async function clickInPanel(session, xpath) {
  await waitFor(() => session.execute(`
    const el = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
    el?.scrollIntoView({ block: "center" });
    return el !== null;`, xpath), { what: xpath });
  await clickXpath(session, xpath);
}
const headerButton = (label) => `//header[contains(@class,"esteira-head")]//button[starts-with(normalize-space(.),"${label}")]`;

/** An RGBA PNG of w × h whose alpha is alphaAt(x, y); the colour is a warm paper tone. */
function png(width, height, alphaAt) {
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0, i = 0; y < height; y++) {
    raw[i++] = 0;
    for (let x = 0; x < width; x++, i += 4) raw.set([201, 162, 74, alphaAt(x, y)], i);
  }
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

// A portrait frame: a clear margin around a card with a large window and a round one.
const frameArt = () =>
  png(600, 900, (x, y) => {
    if (x < 10 || y < 10 || x >= 590 || y >= 890) return 0;
    if (x >= 60 && x < 540 && y >= 70 && y < 560) return 0;
    return (x - 300) ** 2 + (y - 680) ** 2 < 70 ** 2 ? 0 : 255;
  });

describe("the invitation layout editor", () => {
  let display, keyring, fake, app, session;
  const home = freshHome();
  const files = fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-convite-editor-"));
  const e2e = (name, fn) => test(name, () => withScreenshot(session, name, fn));

  before(async () => {
    display = await startDisplay();
    keyring = await startKeyring(home);
    fake = await spawnApiServer(["--seed", "demo"]);
    app = await startApp({ display: display.display, home, bus: keyring.address });
    session = app.session;
    await signInDemo(session);
  });
  after(async () => {
    await stopAll(app, fake, keyring, display);
    fs.rmSync(files, { recursive: true, force: true });
  });

  e2e("a dropped frame art gets the photos planted under its windows, and boxes follow the pointer", async () => {
    await session.cmd("POST", "/window/rect", { width: 1280, height: 840 });
    await clickXpath(session, `//*[@aria-label="Esteira"]`, "the production line section");
    await clickXpath(session, `//button[contains(@class,"esteira-mode")][.//strong[normalize-space(.)="Esteira de Convite"]]`);
    await clickXpath(session, `//button[contains(@class,"convite-turma")][contains(normalize-space(.),"Medicina 2026")]`, "the class card");
    await waitFor(() => bodyHas(session, "Formandos do lote"), { what: "the graduates step" });
    await waitFor(() => enabled(session, headerButton("Continuar com")), { what: "the included graduates" });
    await clickXpath(session, headerButton("Continuar com"));
    await waitFor(() => session.execute(`return document.querySelector(".ce-stage") !== null`), { what: "the editor", timeoutMs: 60000 });

    // The class's own art goes; a file dropped outside the stage and the art panel becomes the art.
    await clickXpath(session, `//button[@role="tab" and normalize-space(.)="Página e arte"]`);
    await clickInPanel(session, buttonXpath("Remover arte"));
    const art = path.join(files, "moldura.png");
    fs.writeFileSync(art, frameArt());
    assert.equal(await dropPaths(session, [art], { x: 640, y: 110 }), true);
    await waitFor(async () => (await toasts(session)).includes("Arte aplicada."), { what: "the art applied" });
    await waitFor(() => bodyHas(session, "600 × 900 px · sobe ao salvar"), { what: "the art's size" });

    await clickInPanel(session, buttonXpath("Encaixar a foto no vazado"));
    await waitFor(async () => (await toasts(session)).includes("2 vazado(s) encontrado(s). A foto foi encaixada por baixo da arte."),
      { what: "the windows found", timeoutMs: 60000 });
    // The art went on top of every layer, with the new photo for the second window under it.
    const names = await layers(session);
    assert.equal(names[0], "Arte da turma");
    assert.ok(names.includes("Foto no vazado 2"), names.join(", "));
    assert.equal(await session.execute(`return document.querySelector(".ce-bar input[type=checkbox]")?.checked ?? null`), true);

    // A real pointer drag of the name's box: 40 px right and 20 px down on the stage, once the
    // stage has been fitted to its area and holds still (the window may still be settling).
    const where = `[...document.querySelectorAll(".ce-box")].find((b) => b.title === "Nome")`;
    const stageRect = `const s = document.querySelector(".ce-stage[data-fitted]")?.getBoundingClientRect(); return s ? [s.left, s.top, s.width] : null`;
    let last = null;
    await waitFor(async () => {
      const now = JSON.stringify(await session.execute(stageRect));
      const still = now !== "null" && now === last;
      last = now;
      return still;
    }, { what: "the stage fitted and still", intervalMs: 250 });
    const before = await session.execute(`const r = ${where}.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]`);
    await session.cmd("POST", "/actions", {
      actions: [{
        type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", origin: "viewport", x: Math.round(before[0] + before[2] / 2), y: Math.round(before[1] + before[3] / 2) },
          { type: "pointerDown", button: 0 },
          { type: "pointerMove", origin: "pointer", x: 20, y: 10, duration: 50 },
          { type: "pointerMove", origin: "pointer", x: 20, y: 10, duration: 50 },
          { type: "pointerUp", button: 0 },
        ],
      }],
    });
    // The box follows each move as the page gets to it: read it once it is where the pointer went,
    // or has held still for a second after moving (a busy machine may take a while per move).
    let seen = null;
    let stillFor = 0;
    const moved = await waitFor(async () => {
      const at = await session.execute(`const r = ${where}.getBoundingClientRect(); return [r.left, r.top]`);
      stillFor = JSON.stringify(at) === seen ? stillFor + 1 : 0;
      seen = JSON.stringify(at);
      const arrived = Math.abs(at[0] - before[0] - 40) <= 1.5 && Math.abs(at[1] - before[1] - 20) <= 1.5;
      return (arrived || (at[0] !== before[0] && stillFor >= 4)) && at;
    }, { what: "the box moved", intervalMs: 250 });
    assert.equal(JSON.stringify(await session.execute(stageRect)), last, "the stage kept its place and size");
    // Positions are kept to 0.1 mm: within a pixel of the pointer's path at this zoom.
    assert.ok(Math.abs(moved[0] - before[0] - 40) <= 1.5, `moved by ${moved[0] - before[0]} px`);
    assert.ok(Math.abs(moved[1] - before[1] - 20) <= 1.5, `moved by ${moved[1] - before[1]} px`);

    fs.mkdirSync(artifacts, { recursive: true });
    for (const theme of ["light", "dark"]) {
      await session.executeAsync(`const [theme, done] = arguments; document.documentElement.dataset.theme = theme;
        requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`, theme);
      fs.writeFileSync(path.join(artifacts, `convite-editor-${theme}.png`), Buffer.from(await session.screenshot(), "base64"));
    }
    await session.execute(`document.documentElement.dataset.theme = "light"`);
  });

  e2e("a dropped PDF is refused", async () => {
    const pdf = path.join(files, "convite.pdf");
    fs.writeFileSync(pdf, "%PDF-1.4\n%%EOF\n");
    await dropPaths(session, [pdf], { x: 640, y: 500 });
    await waitFor(async () => (await toasts(session)).includes("Solte um arquivo PNG, JPG ou WEBP."), { what: "the refusal" });
  });

  e2e("an image the user copied is pasted with Ctrl+V as an image element", async () => {
    const logo = path.join(files, "logo.png");
    fs.writeFileSync(logo, png(40, 20, () => 255));
    const owner = spawn("xclip", ["-quiet", "-selection", "clipboard", "-t", "image/png", "-i", logo],
      { env: { PATH: process.env.PATH, DISPLAY: display.display }, stdio: "ignore" });
    try {
      const before = (await layers(session)).filter((n) => n === "Imagem").length;
      // Nothing editable has the focus: the paste belongs to the editor.
      await clickXpath(session, `//div[contains(@class,"ce-stage-wrap")]`);
      const paste = { type: "key", id: "keyboard", actions: [
        { type: "keyDown", value: "\uE009" }, { type: "keyDown", value: "v" }, { type: "keyUp", value: "v" }, { type: "keyUp", value: "\uE009" },
      ] };
      // The clipboard owner may still be starting: paste again until the image arrives.
      await waitFor(async () => {
        await session.cmd("POST", "/actions", { actions: [paste] });
        return waitFor(async () => (await layers(session)).filter((n) => n === "Imagem").length > before, { timeoutMs: 3000 }).catch(() => false);
      }, { what: "the pasted image" });
      assert.ok((await toasts(session)).includes("Imagem adicionada ao layout."));
    } finally {
      owner.kill();
    }
  });
});
