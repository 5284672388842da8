// The queue of the queue benchmarks (in Vitest on sql.js and in the application's page on the sql
// plugin): n photos of a drop of folders spread over seven galleries, then brought to the middle
// of a run (most done, some in flight, some failed, a few held).

import type { SqlDatabase } from "../platform/sql";
import { uploadIdentity, type NewQueueRow } from "./queueStore";

export const BENCH_SCOPE = "1:1";

export function benchRows(from: number, n: number): NewQueueRow[] {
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

export async function bringToMidRun(db: SqlDatabase): Promise<void> {
  await db.execute("UPDATE upload_queue SET status = 'done' WHERE seq % 10 < 6");
  await db.execute("UPDATE upload_queue SET status = 'uploading', claimed_by = 'bench' WHERE seq % 10 = 6");
  await db.execute("UPDATE upload_queue SET status = 'error', error = 'Falha no upload (500)' WHERE seq % 100 = 7");
  await db.execute("UPDATE upload_queue SET claimed_by = '__held__' WHERE seq % 10 = 8 AND status = 'pending'");
}
