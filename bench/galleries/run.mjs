// Opening a gallery of 10,000 photos in the real application against the fake business API: time
// from the click in the sidebar to the first page of 40 tiles painted (every image decoded), time
// to switch to the next page, and the duplicate finder over the 10,000 names. Figures are medians
// of several runs, measured in the page (performance.now and animation frames), printed as JSON.
//
//   node bench/galleries/run.mjs [--photos N] [--runs R]
//
// Needs the e2e build (build/e2e/vamoli-uploader, or VAMOLI_BINARY) and the fake's fixed addresses
// (127.0.0.11-18:18080) free.

import path from "node:path";
import { fileURLToPath } from "node:url";
import { spawnApiServer } from "../../tests/fakes/api/process.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
process.env.VAMOLI_BINARY ??= path.join(root, "build/e2e/vamoli-uploader");
const { freshHome, pageRendered, startApp, startDisplay, startKeyring, stopAll } = await import("../../tests/e2e/lib/harness.mjs");
const { waitFor } = await import("../../tests/e2e/lib/webdriver.mjs");

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const PHOTOS = arg("photos", 10_000);
const RUNS = arg("runs", 5);
const NAME = "Bench 10k";

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// Runs `start` in the page, then resolves with the milliseconds until `done` holds on a frame. Both
// are written into the script itself: the page's policy forbids building functions from text.
const timed = (session, start, done) => session.executeAsync(`
  const finish = arguments[0];
  const t0 = performance.now();
  (() => { ${start} })();
  const tick = () => ((() => { ${done} })() ? finish(performance.now() - t0) : requestAnimationFrame(tick));
  requestAnimationFrame(tick);`);

// The grid is kept in view: its thumbnails load lazily, as for a user looking at it.
const PAINTED_40 = `document.querySelector(".gal-photos")?.scrollIntoView();
  const imgs = [...document.querySelectorAll(".gal-grid .gal-tile img")];
  return imgs.length === 40 && imgs.every((i) => i.complete && i.naturalWidth > 0) && !document.querySelector(".gal-grid.is-loading")`;

const display = await startDisplay();
const home = freshHome();
const keyring = await startKeyring(home);
const fake = await spawnApiServer(["--seed", "demo", "--no-storage"]);
let app;
try {
  const [galeria] = await fake.add("galerias", { nome: NAME, created_at: new Date(Date.now() + 86_400_000).toISOString() });
  // One name in twenty repeats an earlier one: 500 duplicate groups for the finder.
  const fotos = Array.from({ length: PHOTOS }, (_, i) => {
    const n = i % 20 === 19 ? i - 1 : i;
    return { galeria_id: galeria.id, nome_original: `IMG_${String(n).padStart(5, "0")}.jpg`, nome_arquivo: `img_${String(n).padStart(5, "0")}.jpg` };
  });
  for (let i = 0; i < fotos.length; i += 2000) await fake.add("galeria_fotos", fotos.slice(i, i + 2000));

  app = await startApp({ display: display.display, home, bus: keyring.address });
  const { session } = app;
  await pageRendered(session);
  await waitFor(() => session.execute(`return document.querySelector(".login-card") !== null`), { what: "the login screen" });
  await session.sendKeys(await session.findCss(`input[placeholder="voce@exemplo.com"]`), "demo");
  await session.sendKeys(await session.findCss(`input[placeholder="••••••••"]`), "demo1234");
  await session.execute(`[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Entrar").click()`);
  await waitFor(() => session.execute(`return [...document.querySelectorAll(".gal-item strong")].some((s) => s.textContent === arguments[0])`, NAME),
    { what: "the benchmark gallery in the sidebar" });

  const open = [], next = [], dups = [];
  for (let run = 0; run < RUNS; run++) {
    await session.execute(`document.querySelector('[aria-label="Página inicial"]').click()`);
    await waitFor(() => session.execute(`return document.querySelector(".gal-home") !== null`), { what: "the home grid" });
    open.push(await timed(session,
      `[...document.querySelectorAll(".gal-item strong")].find((s) => s.textContent === ${JSON.stringify(NAME)}).closest("button").click()`,
      PAINTED_40));
    next.push(await timed(session,
      `[...document.querySelectorAll(".gal-photos .pagination__btn")].find((b) => b.textContent === "2").click()`,
      `return document.querySelector(".gal-photos__foot")?.textContent.startsWith("Página 2 ") && (() => { ${PAINTED_40} })()`));
    await waitFor(() => session.execute(`const b = [...document.querySelectorAll(".gal-view__actions button")]
      .find((x) => x.textContent.includes("Localizar duplicadas")); return !!b && !b.disabled`), { what: "the duplicate finder's button" });
    dups.push(await timed(session,
      `[...document.querySelectorAll(".gal-view__actions button")].find((b) => b.textContent.includes("Localizar duplicadas")).click()`,
      `return document.querySelectorAll(".gal-dups__group").length === 40`));
    await session.execute(`[...document.querySelectorAll(".gal-dups button")].find((b) => b.textContent === "Fechar").click()`);
  }
  const round = (x) => Math.round(x * 10) / 10;
  console.log(JSON.stringify({
    photos: PHOTOS, runs: RUNS,
    firstPagePaintedMs: round(median(open)), pageSwitchMs: round(median(next)), duplicateFinderMs: round(median(dups)),
    targets: { firstPagePaintedMs: 1000, pageSwitchMs: 200 },
  }, null, 2));
} finally {
  await stopAll(app, fake, keyring, display);
}
