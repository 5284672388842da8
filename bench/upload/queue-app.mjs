#!/usr/bin/env node
// B2 in the application: the upload queue's display refresh (the five queries of counts, active
// per target, the panel's 200 rows, the error list and the held targets) at 0, 10,000 and 50,000
// rows, run by the queue's own store in the page of the e2e build under Xvfb, so each query takes
// the road the web UI's does (bridge, the sql plugin's one connection and worker thread, SQLite,
// rows back as JSON). Beside it, on the same road: the cheapest read of the table (the scope's row
// count), a bare "SELECT 1" (the road's own cost), and a worker's claim with its release. Also
// the insert of the rows, in batches of 50. Means of R runs (WebKit rounds the page's clock to the millisecond); target: a refresh under 20 ms at
// 50,000 rows. Prints; never fails on a figure.
//
//   node bench/upload/queue-app.mjs [--binary build/e2e/vamoli-uploader] [--runs 30]

import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const option = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? process.argv[at + 1] : fallback;
};
process.env.VAMOLI_BINARY ??= path.resolve(option("binary", path.join(root, "build/e2e/vamoli-uploader")));
const RUNS = Number(option("runs", 30));
const { freshHome, pageRendered, startApp, startDisplay } = await import("../../tests/e2e/lib/harness.mjs");
const { bundlePageModule } = await import("../../tests/e2e/lib/page-modules.mjs");
const { waitFor } = await import("../../tests/e2e/lib/webdriver.mjs");

const display = await startDisplay();
const app = await startApp({ display: display.display, home: freshHome() });
try {
  const session = app.session;
  await pageRendered(session);
  await session.execute(await bundlePageModule(path.join(here, "page-queue-entry.ts"), "__queue"));
  // The work runs on in the page (50,000 inserts outlast WebDriver's script time-out); the suite
  // polls for its answer.
  await session.execute(`
    const m = window.__queue;
    const runs = arguments[0];
    // WebKit rounds performance.now() to the millisecond: a mean over the runs, after one warm-up.
    const time = async (op) => {
      await op();
      const t = performance.now();
      for (let i = 0; i < runs; i++) await op();
      return +((performance.now() - t) / runs).toFixed(2);
    };
    window.__b2 = (async () => {
      const db = await m.loadDatabase(m.pageCore(), "sqlite:bench-queue.db");
      const store = new m.SqliteQueueStore(db, "bench");
      await store.init();
      const scope = m.BENCH_SCOPE;
      const results = [];
      let have = 0;
      for (const n of [0, 10000, 50000]) {
        const t = performance.now();
        for (; have < n; have += 1000) await store.insert(scope, m.benchRows(have, 1000));
        const insertMs = performance.now() - t;
        await m.bringToMidRun(db);
        results.push({
          rows: n,
          "insert rows/s": n === 0 ? "" : Math.round((n - (results.at(-1)?.rows ?? 0)) / (insertMs / 1000)),
          "refresh ms": await time(() => Promise.all([store.counts(scope), store.activeByTarget(scope), store.window(scope, 200),
            store.errors(scope, 200), store.heldTargets(scope)])),
          "peer: row count ms": await time(() => db.select("SELECT COUNT(*) AS n FROM upload_queue WHERE scope = $1", [scope])),
          "SELECT 1 ms": await time(() => db.select("SELECT 1 AS one")),
          "window ms": await time(() => store.window(scope, 200)),
          "200 ids ms": await time(() => db.select("SELECT id FROM upload_queue WHERE scope = $1 LIMIT 200", [scope])),
          "counts ms": await time(() => store.counts(scope)),
          "claim + release ms": n === 0 ? "" : await time(async () => {
            const row = await store.claimNext(scope);
            if (row) await store.release(row.id, {});
          }),
        });
      }
      return results;
    })().then((value) => ({ value }), (error) => ({ error: String(error) }));
    window.__b2.then((r) => (window.__b2done = r));`, RUNS);
  const answer = await waitFor(() => session.execute("return window.__b2done ?? null"), { timeoutMs: 600_000, intervalMs: 500 });
  if (answer.error) throw new Error(answer.error);
  console.table(answer.value);
} finally {
  await app.stop().catch(() => {});
  await display.stop();
}
