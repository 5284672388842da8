// Self-update end to end: the feed on the content-delivery fake (127.0.0.17:18080 in the e2e
// profile), the update prompt of the real page, the native download, signature check and
// installation over a copy of the program, and the restart into what was installed. The package
// carries a small stand-in program that records how it was started, in place of a second build.

import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { binary, freshHome, startApp, startDisplay, startFakes, stopAll, withScreenshot } from "./lib/harness.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const NEW_VERSION = "0.2.99";
// Started by the restart: writes its version and arguments to the user's home, then ends.
const STAND_IN = `#!/bin/sh
printf '%s\\n' "${NEW_VERSION}" "$@" > "$HOME/restarted-into.txt"
`;

const sha256 = (file) => crypto.createHash("sha256").update(fs.readFileSync(file)).digest("hex");

// The program installed in a folder of the user's own, as an update needs it.
function installCopy(home) {
  const folder = path.join(home, "opt", "vamoli-uploader");
  fs.mkdirSync(folder, { recursive: true });
  const program = path.join(folder, "vamoli-uploader");
  fs.copyFileSync(binary, program);
  fs.chmodSync(program, 0o755);
  return program;
}

// The text of the update modal, or null while none shows.
const modalText = (session) => session.execute("return document.querySelector('.update-modal')?.textContent ?? null");

// The click runs after the script has answered. "Reiniciar agora" ends the program, and with it
// the page: the answer to the clicking script may then be lost, so the button is found first and
// a lost answer to the click itself is not a failure (what the click did is checked afterwards).
const findButton = `const b = [...document.querySelectorAll('.update-modal button')].find((e) => e.textContent.trim() === arguments[0]);
  if (!b || b.disabled) return false;`;
async function clickButton(session, label, { endsProgram = false } = {}) {
  const found = await session.execute(`${findButton} return true;`, label);
  assert.ok(found, `no enabled button "${label}" in the update modal`);
  const click = session.execute(`${findButton} setTimeout(() => b.click()); return true;`, label);
  if (endsProgram) await click.catch(() => {});
  else assert.ok(await click, `the button "${label}" went away before the click`);
}

// Waits until the modal shows text; answers the modal's whole text.
async function modalShows(session, text, what) {
  return waitFor(
    async () => {
      const shown = await modalText(session);
      return shown?.includes(text) ? shown : null;
    },
    { what, timeoutMs: 60000 },
  );
}

describe("self-update", () => {
  let display;
  let fakes;
  before(async () => {
    display = await startDisplay();
    fakes = await startFakes({ listeners: [{ name: "cdn", host: "127.0.0.17", port: 18080, peer: "update-feed" }] });
  });
  after(() => stopAll(fakes, display));

  const publish = async (request) => {
    const response = await fetch(`${fakes.listeners.cdn}/__updates/publish`, { method: "POST", body: JSON.stringify(request) });
    assert.equal(response.status, 200);
  };

  test("an update is found, downloaded, verified, installed, and the program restarts into it", async () => {
    await publish({ version: NEW_VERSION, program: STAND_IN, notes: "Correções de envio" });
    const home = freshHome();
    const program = installCopy(home);
    const app = await startApp({ display: display.display, home, program });
    try {
      await withScreenshot(app.session, "updater-install", async () => {
        // The silent check at start opens the prompt without a click.
        const text = await modalShows(app.session, "Atualização disponível", "the update prompt");
        assert.match(text, /Nova versão 0\.2\.99 · você tem 0\.2\.20/);
        assert.match(text, /Novidades\s*Correções de envio/);
        await clickButton(app.session, "Atualizar agora");
        await modalShows(app.session, "Atualização instalada. Reinicie para concluir.", "the installed update");
        assert.equal(fs.readFileSync(program, "utf8"), STAND_IN);
        assert.deepEqual(fs.readdirSync(path.dirname(program)), ["vamoli-uploader"]);
        await clickButton(app.session, "Reiniciar agora", { endsProgram: true });
        // The restart runs the installed program at the same path with the same arguments.
        const report = path.join(home, "restarted-into.txt");
        await waitFor(async () => fs.existsSync(report) && fs.readFileSync(report, "utf8").endsWith("\n"), {
          what: "the restarted program",
          timeoutMs: 30000,
        });
        const [version, ...args] = fs.readFileSync(report, "utf8").trim().split("\n");
        assert.equal(version, NEW_VERSION);
        assert.ok(args.includes("--automation"), `arguments: ${args.join(" ")}`);
      });
    } finally {
      await app.stop();
    }
    const log = await fakes.log("cdn");
    assert.deepEqual(
      log.filter((e) => e.method === "GET").map((e) => e.path),
      ["/uploader-updates/latest.json", `/uploader-updates/vamoli-uploader-${NEW_VERSION}-linux-x86_64.tar.gz`],
    );
  });

  test("a tampered package is refused and the installed program stays as it was", async () => {
    await publish({ version: NEW_VERSION, program: STAND_IN, tamper: "package", chunked: true });
    const home = freshHome();
    const program = installCopy(home);
    const before = sha256(program);
    const app = await startApp({ display: display.display, home, program });
    try {
      await withScreenshot(app.session, "updater-tampered", async () => {
        await modalShows(app.session, "Atualização disponível", "the update prompt");
        await clickButton(app.session, "Atualizar agora");
        await modalShows(app.session, "Não foi possível baixar a atualização. Tente novamente mais tarde.", "the error");
        assert.equal(sha256(program), before);
        assert.equal(fs.statSync(program).mode & 0o777, 0o755);
        assert.deepEqual(fs.readdirSync(path.dirname(program)), ["vamoli-uploader"]);
        // The prompt offers a retry and a close; the application goes on.
        await clickButton(app.session, "Fechar");
        await waitFor(async () => (await modalText(app.session)) === null, { what: "the prompt to close" });
      });
    } finally {
      await app.stop();
    }
  });
});
