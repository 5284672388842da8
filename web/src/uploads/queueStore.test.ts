// The queue store's own SQL on a real SQLite (sql.js) behind the same execute/select interface the
// native plugin gives, beside the memory twin where both must agree.

import "fake-indexeddb/auto";
import type { Database } from "sql.js";
import { beforeAll, describe, expect, it } from "vitest";
import { sqlAdapter, sqlJs } from "./sqlJsTesting";
import { MemoryQueueStore } from "./memoryQueueStore";
import { HELD, QUEUE_SCHEMA, SqliteQueueStore, uploadIdentity, type NewQueueRow, type UploadQueueStore } from "./queueStore";
import { BLOB_GRACE_MS, createQueueBlobs, createWriteChain, openUserQueue } from "./uploadQueueDb";

let SQL: Awaited<ReturnType<typeof sqlJs>>;
beforeAll(async () => {
  SQL = await sqlJs();
});

const adapter = sqlAdapter;

const clock = { t: 1_000_000_000 };
const now = () => clock.t;

async function sqliteStores(count: number): Promise<{ stores: SqliteQueueStore[]; db: Database }> {
  const db = new SQL.Database();
  const stores = Array.from({ length: count }, (_, i) => new SqliteQueueStore(adapter(db), `win-${i}`, now));
  for (const s of stores) await s.init();
  return { stores, db };
}

function row(n: number, over: Partial<NewQueueRow> = {}): NewQueueRow {
  const r: NewQueueRow = {
    id: `r${n}`,
    clientUploadId: `c${n}`,
    identity: "",
    targetKind: "gallery",
    targetId: 7,
    targetName: "Turma A",
    name: `IMG_${n}.jpg`,
    path: `/fotos/IMG_${n}.jpg`,
    hasBlob: false,
    originalSize: 1000 + n,
    ...over,
  };
  r.identity ||= uploadIdentity(r.targetKind, r.targetId, { path: r.path, name: r.name, size: r.originalSize });
  return r;
}

const kinds: [string, () => Promise<UploadQueueStore>][] = [
  ["sqlite", async () => (await sqliteStores(1)).stores[0]!],
  ["memory", async () => new MemoryQueueStore("win-0")],
];

describe.each(kinds)("the %s store", (_kind, make) => {
  it("skips repeated files and counts only rows really inserted", async () => {
    const store = await make();
    const noPath = { path: undefined };
    const inserted = await store.insert("t:1", [
      row(1),
      row(2),
      row(1, { id: "dup-path" }),
      row(1, { id: "other-gallery", targetId: 8 }),
      row(3, { ...noPath, name: "Foto.JPG" }),
      row(4, { ...noPath, name: "foto.jpg", originalSize: 1003, identity: "" }),
      row(5, { ...noPath, name: "foto.jpg", originalSize: 999 }),
    ]);
    // dup-path and the lower-cased same-size "foto.jpg" are repeats
    expect(inserted).toBe(5);
    expect(await store.insert("t:2", [row(1, { id: "other-user" })])).toBe(1);
    expect((await store.counts("t:1")).total).toBe(5);
  });

  it("keeps held rows out of everything but the held figure", async () => {
    const store = await make();
    await store.insert("t:1", [1, 2, 3].map((n) => row(n)));
    await store.holdPending("t:1");
    await store.insert("t:1", [4, 5, 6, 7, 8].map((n) => row(n, { targetId: 9, targetName: n === 4 ? "" : "Zeta" })));
    const [a, b, c, d] = [await store.claimNext("t:1"), await store.claimNext("t:1"), await store.claimNext("t:1"), await store.claimNext("t:1")];
    expect([a?.id, b?.id, c?.id, d?.id]).toEqual(["r4", "r5", "r6", "r7"]);
    await store.patch("r4", { status: "error", error: "falhou" });
    await store.patch("r5", { status: "resizing" });
    await store.patch("r6", { status: "uploading", retrying: 2, resized: true });
    await store.patch("r7", { status: "done" });
    expect(await store.counts("t:1")).toEqual({ total: 8, pending: 1, resizing: 1, uploading: 1, done: 1, error: 1, held: 3 });
    expect((await store.window("t:1", 200)).map((r) => [r.id, r.status])).toEqual([
      ["r6", "uploading"],
      ["r5", "resizing"],
      ["r4", "error"],
      ["r8", "pending"],
    ]);
    const uploading = (await store.window("t:1", 1))[0]!;
    expect(uploading).toMatchObject({ retrying: 2, resized: true, path: "/fotos/IMG_6.jpg", hasBlob: false });
    expect(await store.activeByTarget("t:1")).toEqual(new Map([["gallery:9", 3]]));
    expect(await store.heldTargets("t:1")).toEqual([{ kind: "gallery", id: 7, nome: "Turma A", count: 3 }]);
    // A target's own rows, finished and held ones too, for a flow that must not send a photo twice.
    await store.patch("r8", { status: "done" });
    expect((await store.targetRows("t:1", { kind: "gallery", id: 9 })).map((r) => [r.id, r.status, r.held]))
      .toEqual([["r4", "error", false], ["r5", "resizing", false], ["r6", "uploading", false], ["r7", "done", false], ["r8", "done", false]]);
    expect((await store.targetRows("t:1", { kind: "gallery", id: 7 })).map((r) => [r.id, r.held])).toEqual([["r1", true], ["r2", true], ["r3", true]]);
    await store.patch("r8", { status: "pending" });
    await store.patch("r4", { error: undefined });
    expect((await store.errors("t:1", 10))[0]).not.toHaveProperty("error");
    await store.releaseHeld("t:1", { kind: "gallery", id: 7 });
    expect((await store.counts("t:1")).held).toBe(0);
    expect((await store.claimNext("t:1"))?.id).toBe("r1");
  });

  it("lets a worker write only while it holds the claim", async () => {
    const store = await make();
    await store.insert("t:1", [row(1)]);
    expect(await store.patchClaimed("r1", { status: "uploading" })).toBe(false);
    await store.claimNext("t:1");
    expect(await store.patchClaimed("r1", { status: "uploading" })).toBe(true);
    await store.reclaimAbandoned("t:1"); // its own claims come back, as after a reload
    expect(await store.patchClaimed("r1", { status: "done" })).toBe(false);
    expect((await store.window("t:1", 5))[0]?.status).toBe("pending");
  });
});

describe("claims between windows on one database", () => {
  it("never hands one row to two windows, even interleaved", async () => {
    const { stores } = await sqliteStores(3);
    await stores[0]!.insert("t:1", Array.from({ length: 60 }, (_, i) => row(i)));
    // each window claims through its own write chain, as the provider does
    const chains = stores.map(() => createWriteChain());
    const claimed = await Promise.all(
      Array.from({ length: 90 }, (_, i) => chains[i % 3]!(() => stores[i % 3]!.claimNext("t:1"))),
    );
    const ids = claimed.filter(Boolean).map((r) => r!.id);
    expect(ids).toHaveLength(60);
    expect(new Set(ids).size).toBe(60);
  });

  it("keeps the display's counts equal to the rows, from a database of before the counts on", async () => {
    const db = new SQL.Database();
    // A queue written by a build that kept no running counts.
    db.run(QUEUE_SCHEMA[0]!);
    const insertRaw = (n: number, scope: string, status: string, claimed: string | null, target = 7) =>
      db.run(
        `INSERT INTO upload_queue (id, scope, seq, identity, client_upload_id, target_kind, target_id, target_name, name, status, claimed_by, updated_at)
         VALUES ('old${n}', '${scope}', ${n}, 'i${n}', 'c${n}', 'gallery', ${target}, 'Turma ${target}', 'OLD_${n}.jpg', '${status}', ${claimed === null ? "NULL" : `'${claimed}'`}, 0)`,
      );
    insertRaw(1, "t:1", "pending", HELD, 3);
    insertRaw(2, "t:1", "done", "gone");
    insertRaw(3, "t:1", "uploading", "gone");
    insertRaw(4, "t:2", "pending", null);
    const [a, b] = [new SqliteQueueStore(adapter(db), "win-a", now), new SqliteQueueStore(adapter(db), "win-b", now)];
    await a.init();
    await b.init();
    const truth = (scope: string) => {
      const counted = db.exec(
        `SELECT target_kind || ':' || target_id, status, claimed_by IS '${HELD}', COUNT(*) FROM upload_queue WHERE scope = '${scope}' GROUP BY 1, 2, 3`,
      )[0]?.values ?? [];
      const counts = { total: 0, pending: 0, resizing: 0, uploading: 0, done: 0, error: 0, held: 0 };
      const active = new Map<string, number>();
      const held = new Map<string, number>();
      for (const [target, status, isHeld, n] of counted as [string, keyof typeof counts, number, number][]) {
        counts.total += n;
        if (isHeld) held.set(target, (held.get(target) ?? 0) + n);
        if (isHeld) counts.held += n;
        else counts[status] += n;
        if (!isHeld && ["pending", "resizing", "uploading"].includes(status)) active.set(target, (active.get(target) ?? 0) + n);
      }
      return { counts, active, held };
    };
    const check = async () => {
      for (const scope of ["t:1", "t:2"]) {
        const want = truth(scope);
        expect(await a.counts(scope)).toEqual(want.counts);
        expect(await b.activeByTarget(scope)).toEqual(want.active);
        expect(new Map((await a.heldTargets(scope)).map((h) => [`${h.kind}:${h.id}`, h.count]))).toEqual(want.held);
      }
    };
    await check();
    // Every way the windows change rows, and a test's plain SQL.
    await a.insert("t:1", [1, 2, 3, 4, 5, 6].map((n) => row(n, { targetId: n % 2 ? 7 : 8 })));
    await b.insert("t:1", [row(1, { id: "again" })]);
    await b.holdPending("t:1");
    await a.insert("t:1", [row(7), row(8)]);
    await a.releaseHeld("t:1", { kind: "gallery", id: 8 });
    const claimed = [await a.claimNext("t:1"), await b.claimNext("t:1"), await b.claimNext("t:1")];
    await a.patchClaimed(claimed[0]!.id, { status: "uploading" });
    await b.patchClaimed(claimed[1]!.id, { status: "done" });
    await b.patch(claimed[2]!.id, { status: "error", error: "falhou" });
    await check();
    await b.releaseAll("t:1", ["error"], { status: "pending", error: undefined });
    await a.reclaimAbandoned("t:1");
    await a.remove("r7");
    await b.removeMany("t:1", ["done"]);
    await a.removeHeld("t:1", { kind: "gallery", id: 3 });
    db.run("UPDATE upload_queue SET status = 'resizing' WHERE id = 'r8'");
    db.run("DELETE FROM upload_queue WHERE scope = 't:2'");
    await check();
    expect(db.exec("SELECT COUNT(*) FROM upload_queue_tally WHERE n <= 0")[0]!.values[0]![0]).toBe(0);
  });

  it("keeps arrival order across windows that insert in turn", async () => {
    const { stores } = await sqliteStores(2);
    await stores[0]!.insert("t:1", [row(1)]);
    await stores[1]!.insert("t:1", [row(2)]);
    await stores[0]!.insert("t:1", [row(3)]);
    expect((await stores[1]!.window("t:1", 10)).map((r) => r.id)).toEqual(["r1", "r2", "r3"]);
  });

  // Rows claimed by: a live window, a window silent for 50 s, the opener itself, a held row.
  it.each([
    { owner: "live", silentMs: 10_000, status: "uploading", after: { status: "uploading", claimed: true } },
    { owner: "dead", silentMs: 50_000, status: "uploading", after: { status: "pending", claimed: false } },
    { owner: "dead", silentMs: 50_000, status: "resizing", after: { status: "pending", claimed: false } },
    { owner: "dead", silentMs: 50_000, status: "error", after: { status: "error", claimed: false } },
    { owner: "dead", silentMs: 50_000, status: "done", after: { status: "done", claimed: false } },
    { owner: "own", silentMs: 0, status: "uploading", after: { status: "pending", claimed: false } },
    { owner: "held", silentMs: 50_000, status: "pending", after: { status: "pending", claimed: true } },
    // the periodic sweep of a working window leaves its own claims and takes the dead ones
    { owner: "own", silentMs: 0, status: "uploading", keepOwn: true, after: { status: "uploading", claimed: true } },
    { owner: "dead", silentMs: 50_000, status: "uploading", keepOwn: true, after: { status: "pending", claimed: false } },
  ])("reclaims a row of a $owner window in $status after $silentMs ms (keepOwn $keepOwn)", async ({ owner, silentMs, status, after, keepOwn }) => {
    const { stores, db } = await sqliteStores(2);
    const [opener, other] = [stores[0]!, stores[1]!];
    await opener.insert("t:1", [row(1)]);
    await (owner === "own" ? opener : other).claimNext("t:1");
    await (owner === "own" ? opener : other).patch("r1", { status: status as "pending", retrying: 3 });
    if (owner === "held") db.run(`UPDATE upload_queue SET claimed_by = '${HELD}'`);
    clock.t += silentMs;
    await opener.heartbeat();
    await opener.reclaimAbandoned("t:1", { keepOwn: keepOwn === true });
    const [r] = db.exec("SELECT status, claimed_by, retrying FROM upload_queue")[0]!.values;
    expect(r![0]).toBe(after.status);
    expect(r![1] !== null).toBe(after.claimed);
    if (!after.claimed) expect(r![2]).toBeNull();
  });

  it("forgets instances silent for more than 180 s", async () => {
    const { stores, db } = await sqliteStores(2);
    clock.t += 181_000;
    await stores[0]!.heartbeat();
    await stores[0]!.reclaimAbandoned("t:1");
    expect(db.exec("SELECT id FROM upload_queue_instances")[0]!.values).toEqual([["win-0"]]);
  });
});

describe("opening a user's queue", () => {
  it("migrates legacy items, marks contents only when stored, and prunes old orphans only", async () => {
    const { stores } = await sqliteStores(1);
    const store = stores[0]!;
    const blobs = createQueueBlobs(() => indexedDB, now);
    // another user's queued row and its contents; an orphan stored long ago; one stored just now
    await store.insert("t:2", [row(50)]);
    await blobs.putQueueBlob("r50", new File(["x"], "a.jpg"));
    await blobs.putQueueBlob("old-orphan", new File(["x"], "b.jpg"));
    clock.t += BLOB_GRACE_MS + 1;
    await blobs.putQueueBlob("young-orphan", new File(["x"], "c.jpg"));
    // a legacy queue: one item with contents, one whose contents cannot be stored
    const legacyDb = await new Promise<IDBDatabase>((res) => {
      const r = indexedDB.open("vamoli-uploader", 2);
      r.onsuccess = () => res(r.result);
    });
    await new Promise<void>((res) => {
      const tx = legacyDb.transaction("upload-queues", "readwrite");
      tx.objectStore("upload-queues").put(
        {
          items: [
            { id: "L1", file: new File(["abc"], "a.jpg", { type: "image/jpeg" }), name: "a.jpg", target: { kind: "gallery", id: 7, nome: "Turma" } },
            { id: "L2", file: new File(["abc"], "d.jpg"), name: "d.jpg", target: { kind: "gallery", id: 7, nome: "Turma" } },
          ],
        },
        "t:1",
      );
      tx.oncomplete = () => res();
    });
    legacyDb.close();
    const failing = { ...blobs, putQueueBlob: async (id: string, f: File) => (id === "L2" ? Promise.reject(new Error("cheio")) : blobs.putQueueBlob(id, f)) };
    await openUserQueue({ store, blobs: failing, write: createWriteChain(), scope: "t:1", tenantId: "t", primary: true, persistent: true });

    const held = await store.heldIds("t:1");
    expect(held.sort()).toEqual(["L1", "L2"]);
    await store.releaseHeld("t:1");
    const rows = await store.window("t:1", 10);
    expect(rows.map((r) => [r.id, r.hasBlob])).toEqual([["L1", true], ["L2", false]]);
    expect(await blobs.getQueueBlob("L1")).toBeInstanceOf(File);
    expect(await blobs.getQueueBlob("r50")).toBeDefined();
    expect(await blobs.getQueueBlob("young-orphan")).toBeDefined();
    expect(await blobs.getQueueBlob("old-orphan")).toBeUndefined();
  });
});

describe("the write chain", () => {
  it("runs writes one at a time in call order and survives a failure", async () => {
    const write = createWriteChain();
    const log: string[] = [];
    let release!: () => void;
    const first = write(() => new Promise<void>((r) => (release = () => (log.push("a"), r()))));
    const second = write(async () => {
      log.push("b");
      throw new Error("falhou");
    });
    const third = write(async () => log.push("c"));
    await Promise.resolve();
    expect(log).toEqual([]);
    release();
    await first;
    await expect(second).rejects.toThrow("falhou");
    await third;
    expect(log).toEqual(["a", "b", "c"]);
  });
});
