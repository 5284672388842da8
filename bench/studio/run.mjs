#!/usr/bin/env node
// The production board at 500 cards in the real application (e2e build under Xvfb, fake API on the
// e2e profile's addresses, which must be free).
//
// Usable: the time from the section's click to the board usable (every card of the first screenful
// painted with its summary), with the whole board and, interleaved run by run in the same window,
// with a board of 5 of its cards (the fake serves each board's answer and its summaries as scripted
// answers read beforehand, so that only the page's work differs; --live lets the fake make the
// whole board's answers at each request). Target: the full board within 1.5x the small one. Also the time until the
// first card is on screen, and until every column's summaries are in.
//
// Dragover: the time from a dragover that moves the highlight to another column to the next
// painted frame, beside a dragover over the column already highlighted (no change) as the peer.
// Target: under 16 ms.
//
//   node bench/studio/run.mjs [--binary build/e2e/vamoli-uploader] [--cards 500] [--small 5] [--runs 7] [--live]
import os from "node:os";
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
const small = Number(opt("--small", "5"));
const live = args.includes("--live");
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

  // Both boards' answers are read once and served as scripted answers to the next requests of the
  // board and of each column's summaries, so that both sides wait for the same server: the small
  // board's are the real ones cut down to its first cards. With --live the whole board's answers
  // are made by the fake at each request instead (its own cost of 500 summaries included).
  const bases = await fake.control("GET", "/tiers");
  const { access_token: token, tenant } = await fake.control("POST", "/sessions", { user: "demo" });
  const K = "/api/admin/estudio/kanban";
  const get = async (route) => (await fetch(bases.tier1 + route, { headers: { authorization: `Bearer ${token}`, "x-tenant-id": String(tenant.id) } })).json();
  const dados = await get(`${K}/dados`);
  if (!Array.isArray(dados?.selecoes)) throw new Error(`the board answer: ${JSON.stringify(dados).slice(0, 300)} from ${bases.tier1}`);
  const keep = new Set(dados.selecoes.slice(0, small).map((c) => String(c.selecao_id)));
  const smallDados = { ...dados, selecoes: dados.selecoes.filter((c) => keep.has(String(c.selecao_id))) };
  const fullColumns = await Promise.all(dados.colunas.map(async (c) => ({ id: c.id, body: await get(`${K}/coluna/${c.id}/cards`) })));
  const smallColumns = fullColumns.map(({ id, body }) => ({ id, body: { ...body, selecoes: body.selecoes.filter((s) => keep.has(String(s.id))) } }));
  const scriptBoard = (board, columns) => fake.fault([
    { action: "status", status: 200, method: "GET", includes: `${K}/dados`, body: board },
    ...columns.map((c) => ({ action: "status", status: 200, method: "GET", includes: `${K}/coluna/${c.id}/cards`, body: c.body })),
  ]);

  // From the click on the section: the first card painted, the first screenful painted with the
  // summaries (every column's visible part filled, or all its cards there), every summary in.
  const open = async (want) => {
    await session.execute(`document.querySelector('.topbar__nav [aria-label="Agenda"]').click()`);
    await waitFor(() => session.execute(`return document.querySelector(".kb-board") === null`), { what: "the board to go" });
    if (want === small) await scriptBoard(smallDados, smallColumns);
    else if (!live) await scriptBoard(dados, fullColumns);
    return session.executeAsync(`
      const [want, done] = arguments;
      const t0 = performance.now();
      const out = {};
      document.querySelector('.topbar__nav [aria-label="Produção"]').click();
      const screenful = (summaries) => {
        const cols = [...document.querySelectorAll(".kb-col:not(.kb-col--skeleton)")];
        if (cols.length === 0 || (summaries && document.querySelector(".producao__hint"))) return false;
        let total = 0;
        for (const col of cols) {
          const n = Number(col.querySelector(".kb-col__count")?.textContent ?? 0);
          total += n;
          const body = col.querySelector(".kb-col__body");
          const mounted = [...body.querySelectorAll(".kb-card")];
          if (mounted.length >= n) continue;
          const bottom = body.getBoundingClientRect().bottom;
          if (!mounted.some((c) => c.getBoundingClientRect().bottom >= bottom)) return false;
          if (summaries && mounted.some((c) => c.querySelector(".kb-card__skeleton"))) return false;
        }
        return total === want;
      };
      const check = () => {
        const now = performance.now() - t0;
        if (out.first === undefined && document.querySelector(".kb-card")) out.first = now;
        if (out.summaries === undefined && out.first !== undefined && !document.querySelector(".producao__hint")) out.summaries = now;
        if (out.painted === undefined && screenful(false)) out.painted = now;
        if (screenful(true)) requestAnimationFrame(() => done({ ...out, usable: performance.now() - t0 }));
        else requestAnimationFrame(check);
      };
      check();`, want);
  };
  const full = [], little = [];
  for (let run = 0; run <= runs; run++) {
    // The first round also loads the section's code; the order alternates.
    const pair = run % 2 === 0 ? [[cards, full], [small, little]] : [[small, little], [cards, full]];
    for (const [want, into] of pair) {
      const r = await open(want);
      if (run > 0) into.push(r);
    }
  }
  await open(cards); // the drag figures use the whole board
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

  const m = (list, key) => median(list.map((r) => r[key]));
  console.log(`Production board, ${cards} cards in ${colunas.length} columns beside ${small} cards, median of ${runs} interleaved runs ` +
    `(${path.relative(process.cwd(), process.env.VAMOLI_BINARY)}; ${live ? "the fake makes the whole board's answers" : "scripted answers"}); ` +
    `${os.cpus().length} processors, load average ` +
    os.loadavg().map((x) => x.toFixed(1)).join(" "));
  console.log(`usable (first screenful painted with summaries): ${m(full, "usable").toFixed(0)} ms with ${cards} cards, ` +
    `${m(little, "usable").toFixed(0)} ms with ${small}; ratio ${(m(full, "usable") / m(little, "usable")).toFixed(2)} (target <= 1.5)`);
  console.log(`first screenful painted (summaries may still be loading): ${m(full, "painted").toFixed(0)} ms with ${cards} cards, ` +
    `${m(little, "painted").toFixed(0)} ms with ${small}; ratio ${(m(full, "painted") / m(little, "painted")).toFixed(2)}`);
  console.log(`first card: ${m(full, "first").toFixed(0)} ms with ${cards} cards, ${m(little, "first").toFixed(0)} ms with ${small}; ` +
    `summaries in: ${m(full, "summaries").toFixed(0)} ms and ${m(little, "summaries").toFixed(0)} ms`);
  console.log(`dragover: ${drag.moving.toFixed(1)} ms to the next frame when the highlight moves (target < 16 ms); ` +
    `${drag.staying.toFixed(1)} ms over the column already highlighted; ratio ${(drag.moving / drag.staying).toFixed(2)}`);
} finally {
  await stopAll(app, fake, keyring, display);
}
