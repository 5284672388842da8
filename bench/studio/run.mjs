#!/usr/bin/env node
// The production board at 500 cards in the real application (e2e build under Xvfb, fake API on the
// e2e profile's addresses, which must be free): the time from choosing the section to all cards on
// screen, and the time from a dragover that moves the highlight to another column to the next
// painted frame, beside a dragover over the column already highlighted (no change) as the peer.
// Targets: render under 300 ms, dragover under 16 ms.
//
//   node bench/studio/run.mjs [--binary build/e2e/vamoli-uploader] [--cards 500] [--runs 7]
import path from "node:path";
import { spawnApiServer } from "../../tests/fakes/api/process.mjs";

const args = process.argv.slice(2);
const opt = (name, fallback) => {
  const k = args.indexOf(name);
  return k >= 0 ? args[k + 1] : fallback;
};
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
process.env.VAMOLI_BINARY ??= path.resolve(opt("--binary", path.join(root, "build/e2e/vamoli-uploader")));
const cards = Number(opt("--cards", "500"));
const runs = Number(opt("--runs", "7"));
const { freshHome, startApp, startDisplay, startKeyring, stopAll } = await import("../../tests/e2e/lib/harness.mjs");
const { waitFor } = await import("../../tests/e2e/lib/webdriver.mjs");

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const home = freshHome();
const display = await startDisplay();
const keyring = await startKeyring(home);
const fake = await spawnApiServer(["--seed", "empty", "--no-storage"]);
let app;
try {
  await fake.add("users", [{ username: "demo", password: "demo1234" }]);
  const colunas = await fake.add("kanban_colunas", ["Entrada", "Edição", "Impressão", "Revisão", "Pronto"].map((nome) => ({ nome })));
  const selecoes = await fake.add("selecoes", Array.from({ length: cards }, (_, i) => ({
    formando_nome: `Formando ${i + 1}`, status: "Concluida", em_producao: 1, turma_nome: "Medicina 2025",
  })));
  await fake.add("kanban_cards", selecoes.map((s, i) => ({
    selecao_id: s.id, coluna_id: colunas[i % colunas.length].id, ordem: Math.floor(i / colunas.length),
    entrada_producao: new Date(Date.now() - (i % 30) * 86_400_000).toISOString(),
  })));

  app = await startApp({ display: display.display, home, bus: keyring.address });
  const { session } = app;
  await session.cmd("POST", "/timeouts", { script: 600_000 });
  await waitFor(() => session.execute(`return document.querySelector(".login-card") !== null && document.querySelector(".splash") === null`),
    { what: "the login screen" });
  for (const [placeholder, value] of [["voce@exemplo.com", "demo"], ["••••••••", "demo1234"]]) {
    await session.execute(`
      const input = document.querySelector(\`input[placeholder="\${arguments[0]}"]\`);
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "");
      input.dispatchEvent(new Event("input", { bubbles: true }));`, placeholder);
    await session.sendKeys(await session.findCss(`input[placeholder="${placeholder}"]`), value);
  }
  await session.execute(`[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Entrar").click()`);
  await waitFor(() => session.execute(`return document.querySelector(".splash") === null && document.querySelector(".topbar__nav") !== null`),
    { what: "the main frame" });

  // Render: from the click on the section to the frame after the last card is in the document.
  const render = [];
  for (let run = 0; run <= runs; run++) {
    await session.execute(`document.querySelector('.topbar__nav [aria-label="Agenda"]').click()`);
    await waitFor(() => session.execute(`return document.querySelector(".kb-board") === null`), { what: "the board to go" });
    const ms = await session.executeAsync(`
      const [want, done] = arguments;
      const t0 = performance.now();
      document.querySelector('.topbar__nav [aria-label="Produção"]').click();
      const check = () => {
        if (document.querySelectorAll(".kb-card").length >= want) requestAnimationFrame(() => done(performance.now() - t0));
        else requestAnimationFrame(check);
      };
      check();`, cards);
    if (run > 0) render.push(ms); // the first run also loads the section's code
  }
  // Until the summaries are in, cards show skeletons; the drag figures use the finished board.
  await waitFor(() => session.execute(`return document.querySelector(".producao__hint") === null`), { what: "the summaries" });

  const drag = await session.executeAsync(`
    const [runs, done] = arguments;
    const cols = [...document.querySelectorAll(".kb-col")];
    const card = cols[0].querySelector(".kb-card");
    const dt = new DataTransfer();
    const fire = (el, type) => el.dispatchEvent(new DragEvent(type, { dataTransfer: dt, bubbles: true, cancelable: true }));
    const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
    (async () => {
      fire(card, "dragstart");
      await frame();
      const moving = [], staying = [];
      for (let i = 0; i < runs * 10; i++) {
        const target = cols[1 + (i % (cols.length - 1))].querySelector(".kb-col__body");
        let t0 = performance.now();
        fire(target, "dragover");
        await new Promise((r) => requestAnimationFrame(r));
        moving.push(performance.now() - t0);
        await frame();
        t0 = performance.now();
        fire(target, "dragover");
        await new Promise((r) => requestAnimationFrame(r));
        staying.push(performance.now() - t0);
        await frame();
      }
      fire(card, "dragend");
      done({ moving: median(moving), staying: median(staying) });
    })();`, runs);

  const r = median(render);
  console.log(`Production board, ${cards} cards in ${colunas.length} columns, median of ${runs} runs (${path.relative(process.cwd(), process.env.VAMOLI_BINARY)})`);
  console.log(`render: ${r.toFixed(0)} ms from the section's click to all cards painted (target < 300 ms)`);
  console.log(`dragover: ${drag.moving.toFixed(1)} ms to the next frame when the highlight moves (target < 16 ms); ` +
    `${drag.staying.toFixed(1)} ms over the column already highlighted; ratio ${(drag.moving / drag.staying).toFixed(2)}`);
} finally {
  await stopAll(app, fake, keyring, display);
}
