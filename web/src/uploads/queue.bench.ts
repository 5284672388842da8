// B2: the queries of one display refresh of the upload queue (counts, active per target, the
// panel's 200 rows, the error list and the held targets) on a real SQLite at 0, 10,000 and
// 50,000 rows, beside the cheapest read of the same table (the scope's row count through its
// index) as the peer; a worker's claim; and the insert of 50,000 rows in batches of 50. The
// target is a refresh under 20 ms at 50,000 rows. Run: node bench/upload/run.mjs (or npx vitest
// bench --run src/uploads/queue.bench.ts in web/).
import { bench, describe } from "vitest";
import { BENCH_SCOPE as SCOPE, benchRows as rows, bringToMidRun } from "./queueBenchRows";
import { SqliteQueueStore } from "./queueStore";
import { sqlAdapter, sqlJs } from "./sqlJsTesting";

const SQL = await sqlJs();

async function storeWith(n: number) {
  const db = new SQL.Database();
  const adapter = sqlAdapter(db);
  const store = new SqliteQueueStore(adapter, "bench");
  await store.init();
  for (let i = 0; i < n; i += 1000) await store.insert(SCOPE, rows(i, Math.min(1000, n - i)));
  await bringToMidRun(adapter);
  return { adapter, store };
}

const refresh = (store: SqliteQueueStore) =>
  Promise.all([store.counts(SCOPE), store.activeByTarget(SCOPE), store.window(SCOPE, 200), store.errors(SCOPE, 200), store.heldTargets(SCOPE)]);

for (const n of [0, 10_000, 50_000]) {
  const { adapter, store } = await storeWith(n);
  describe(`refresh at ${n} rows`, () => {
    bench("the store's refresh (5 queries)", async () => {
      await refresh(store);
    });
    bench("peer: the scope's row count", async () => {
      await adapter.select("SELECT COUNT(*) AS n FROM upload_queue WHERE scope = $1", [SCOPE]);
    });
    if (n > 0) {
      bench("a worker's claim (and its release)", async () => {
        const row = await store.claimNext(SCOPE);
        if (row) await store.release(row.id, {});
      });
    }
  });
}

describe("insert", () => {
  bench("50,000 rows in batches of 50", async () => {
    const db = new SQL.Database();
    const store = new SqliteQueueStore(sqlAdapter(db), "bench");
    await store.init();
    await store.insert(SCOPE, rows(0, 50_000));
    db.close();
  }, { iterations: 3, warmupIterations: 0 });
});
