// B2: the queries of one display refresh of the upload queue (counts, active per target, the
// panel's 200 rows, the error list and the held targets) on a real SQLite at 0, 10,000 and
// 50,000 rows, beside the cheapest read of the same table (the scope's row count through its
// index) as the peer. Also the insert of 50,000 rows in batches of 50. The target is a refresh
// under 20 ms at 50,000 rows. Run: node bench/upload/run.mjs (or npx vitest bench --run
// src/uploads/queue.bench.ts in web/).
import { bench, describe } from "vitest";
import { SqliteQueueStore, uploadIdentity, type NewQueueRow } from "./queueStore";
import { sqlAdapter, sqlJs } from "./sqlJsTesting";

const SCOPE = "1:1";
const SQL = await sqlJs();

function rows(from: number, n: number): NewQueueRow[] {
  return Array.from({ length: n }, (_, i) => {
    const k = from + i;
    const path = `/fotos/lote-${Math.floor(k / 1000)}/IMG_${k}.jpg`;
    const targetId = 1 + (k % 7);
    return {
      id: `r${k}`, clientUploadId: `c${k}`, identity: uploadIdentity("gallery", targetId, { path, name: "", size: 0 }),
      targetKind: "gallery", targetId, targetName: `Galeria ${targetId}`, name: `IMG_${k}.jpg`, path, hasBlob: false, originalSize: 12_000_000,
    };
  });
}

async function storeWith(n: number) {
  const db = new SQL.Database();
  const store = new SqliteQueueStore(sqlAdapter(db), "bench");
  await store.init();
  for (let i = 0; i < n; i += 1000) await store.insert(SCOPE, rows(i, Math.min(1000, n - i)));
  // A queue in the middle of its run: most rows done, some in flight, some failed, a few held.
  db.run("UPDATE upload_queue SET status = 'done' WHERE seq % 10 < 6");
  db.run("UPDATE upload_queue SET status = 'uploading', claimed_by = 'bench' WHERE seq % 10 = 6");
  db.run("UPDATE upload_queue SET status = 'error', error = 'Falha no upload (500)' WHERE seq % 100 = 7");
  db.run("UPDATE upload_queue SET claimed_by = '__held__' WHERE seq % 10 = 8 AND status = 'pending'");
  return { db, store };
}

const refresh = (store: SqliteQueueStore) =>
  Promise.all([store.counts(SCOPE), store.activeByTarget(SCOPE), store.window(SCOPE, 200), store.errors(SCOPE, 200), store.heldTargets(SCOPE)]);

for (const n of [0, 10_000, 50_000]) {
  const { db, store } = await storeWith(n);
  const adapter = sqlAdapter(db);
  describe(`refresh at ${n} rows`, () => {
    bench("the store's refresh (5 queries)", async () => {
      await refresh(store);
    });
    bench("peer: the scope's row count", async () => {
      await adapter.select("SELECT COUNT(*) AS n FROM upload_queue WHERE scope = $1", [SCOPE]);
    });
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
