// uploadQueueDb: this window's queue store (SQLite through the sql plugin, or the memory twin), its
// serialised writes, the IndexedDB store of file contents that have no path on disk, and the steps
// that open a user's queue.

import { loadDatabase } from "../platform/sql";
import type { Core } from "../platform/core";
import { MemoryQueueStore } from "./memoryQueueStore";
import {
  randomId,
  SqliteQueueStore,
  uploadIdentity,
  type NewQueueRow,
  type QueueMeta,
  type TargetKind,
  type UploadQueueStore,
} from "./queueStore";

export const QUEUE_DB_NAME = "sqlite:uploads.db";
const HEARTBEAT_MS = 10_000;
const IDB_NAME = "vamoli-uploader";
const BLOBS = "upload-blobs";
const LEGACY = "upload-queues";
// Another window stores a file's contents just before it inserts the row; a prune that runs in
// between must not take them.
export const BLOB_GRACE_MS = 15 * 60_000;

// ---- the store of this window ------------------------------------------------------------------

export type QueueStoreDeps = {
  core?: Pick<Core, "isDesktopApp" | "invokePlugin">;
  now?: () => number;
  log?: (...args: unknown[]) => void;
  setInterval?: (fn: () => void, ms: number) => unknown;
};

let storePromise: Promise<UploadQueueStore> | undefined;

export async function openQueueStore(deps: QueueStoreDeps = {}): Promise<UploadQueueStore> {
  const instanceId = randomId("w");
  const core = deps.core;
  if (!core?.isDesktopApp) return new MemoryQueueStore(instanceId);
  try {
    const db = await loadDatabase(core as Core, QUEUE_DB_NAME);
    const store = new SqliteQueueStore(db, instanceId, deps.now);
    await store.init();
    (deps.setInterval ?? ((fn, ms) => setInterval(fn, ms)))(() => void store.heartbeat().catch(() => {}), HEARTBEAT_MS);
    return store;
  } catch (error) {
    (deps.log ?? console.warn)("[uploadQueueDb] falha ao abrir o SQLite, usando memória:", error);
    return new MemoryQueueStore(instanceId);
  }
}

/** The store of this window, opened once; later calls share the same promise. */
export function getQueueStore(deps: QueueStoreDeps): Promise<UploadQueueStore> {
  storePromise ??= openQueueStore(deps);
  return storePromise;
}

// ---- serialised writes -----------------------------------------------------------------------

export type QueueWrite = <T>(op: () => Promise<T>) => Promise<T>;

/** One window's write chain: writes reach the store one at a time, in call order; a failure
 * rejects only its own caller. */
export function createWriteChain(): QueueWrite {
  let tail: Promise<unknown> = Promise.resolve();
  return <T,>(op: () => Promise<T>) => {
    const run = tail.then(op);
    tail = run.catch(() => undefined);
    return run;
  };
}

export const queueWrite = createWriteChain();

// ---- file contents in IndexedDB ----------------------------------------------------------------

type BlobRecord = { name: string; type: string; blob: Blob; storedAt?: number };

export type QueueBlobs = {
  putQueueBlob(id: string, file: File | Blob & { name?: string }): Promise<void>;
  getQueueBlob(id: string): Promise<File | undefined>;
  deleteQueueBlob(id: string): Promise<void>;
  pruneQueueBlobs(keep: ReadonlySet<string>): Promise<void>;
  readLegacyQueue(key: string): Promise<LegacyItem[]>;
  deleteLegacyQueue(key: string): Promise<void>;
};

export type LegacyItem = {
  id?: string;
  file?: File;
  clientUploadId?: string;
  name: string;
  path?: string;
  meta?: QueueMeta;
  target: { kind: TargetKind; id: number; nome: string };
  originalSize?: number;
};

function failure(error: unknown, fallback: string): unknown {
  return error ?? new Error(fallback);
}

export function createQueueBlobs(idb: () => IDBFactory | undefined = () => globalThis.indexedDB, now = Date.now): QueueBlobs {
  const open = () =>
    new Promise<IDBDatabase>((resolve, reject) => {
      const factory = idb();
      if (!factory) return reject(new Error("Falha ao abrir a fila local."));
      const request = factory.open(IDB_NAME, 2);
      request.onupgradeneeded = () => {
        const db = request.result;
        if (!db.objectStoreNames.contains(BLOBS)) db.createObjectStore(BLOBS);
        if (!db.objectStoreNames.contains(LEGACY)) db.createObjectStore(LEGACY);
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(failure(request.error, "Falha ao abrir a fila local."));
    });

  // One transaction on one store; resolves when it completes.
  async function run<T>(store: string, mode: IDBTransactionMode, body: (s: IDBObjectStore) => IDBRequest | void): Promise<T> {
    const db = await open();
    try {
      return await new Promise<T>((resolve, reject) => {
        const tx = db.transaction(store, mode);
        const request = body(tx.objectStore(store));
        tx.oncomplete = () => resolve((request ? request.result : undefined) as T);
        tx.onerror = () => reject(failure(tx.error ?? request?.error, "Falha na fila local."));
        tx.onabort = () => reject(failure(tx.error, "Falha na fila local."));
      });
    } finally {
      db.close();
    }
  }

  return {
    async putQueueBlob(id, file) {
      const record: BlobRecord = { name: (file as File).name ?? "", type: file.type, blob: file, storedAt: now() };
      await run(BLOBS, "readwrite", (s) => s.put(record, id));
    },
    async getQueueBlob(id) {
      try {
        const record = await run<BlobRecord | undefined>(BLOBS, "readonly", (s) => s.get(id));
        if (!record) return undefined;
        return new File([record.blob], record.name, { type: record.type || "application/octet-stream" });
      } catch {
        return undefined;
      }
    },
    async deleteQueueBlob(id) {
      await run(BLOBS, "readwrite", (s) => s.delete(id)).catch(() => {});
    },
    async pruneQueueBlobs(keep) {
      const youngest = now() - BLOB_GRACE_MS;
      await run(BLOBS, "readwrite", (s) => {
        const cursor = s.openCursor();
        cursor.onsuccess = () => {
          const c = cursor.result;
          if (!c) return;
          const record = c.value as BlobRecord | undefined;
          const young = typeof record?.storedAt === "number" && record.storedAt > youngest;
          if (!keep.has(String(c.key)) && !young) c.delete();
          c.continue();
        };
      }).catch(() => {});
    },
    async readLegacyQueue(key) {
      try {
        const value = await run<{ items?: LegacyItem[] } | undefined>(LEGACY, "readonly", (s) => s.get(key));
        return Array.isArray(value?.items) ? value.items : [];
      } catch {
        return [];
      }
    },
    async deleteLegacyQueue(key) {
      await run(LEGACY, "readwrite", (s) => s.delete(key)).catch(() => {});
    },
  };
}

export const queueBlobs = createQueueBlobs();

// ---- opening a user's queue ------------------------------------------------------------------

export type OpenQueueOptions = {
  store: UploadQueueStore;
  blobs: QueueBlobs;
  write: QueueWrite;
  scope: string;
  tenantId: string | number;
  /** The main window holds what an earlier run left pending; a secondary provider never does. */
  primary: boolean;
  /** False for the memory twin: it cannot see the persistent rows, so it must not prune. */
  persistent: boolean;
};

/** Steps run whenever a window's queue scope takes a new value; the caller then reads the queue. */
export async function openUserQueue(o: OpenQueueOptions): Promise<void> {
  const { store, blobs, write, scope } = o;
  await write(() => store.reclaimAbandoned(scope));
  await write(() => store.removeMany(scope, ["done"]));
  for (const key of [scope, String(o.tenantId)]) {
    const items = await blobs.readLegacyQueue(key);
    if (items.length === 0) continue;
    const rows: NewQueueRow[] = [];
    for (const item of items) {
      const id = item.id || randomId("u");
      let hasBlob = false;
      if (item.file) {
        try {
          await blobs.putQueueBlob(id, item.file);
          hasBlob = true;
        } catch {
          // the row is kept; without contents it fails when its turn comes
        }
      }
      const size = item.originalSize ?? item.file?.size ?? 0;
      rows.push({
        id,
        clientUploadId: item.clientUploadId || randomId("u"),
        identity: uploadIdentity(item.target.kind, item.target.id, { path: item.path, name: item.name, size }),
        targetKind: item.target.kind,
        targetId: item.target.id,
        targetName: item.target.nome,
        name: item.name,
        path: item.path,
        hasBlob,
        meta: item.meta,
        originalSize: size,
      });
    }
    await write(() => store.insert(scope, rows));
    await blobs.deleteLegacyQueue(key);
  }
  if (o.primary) await write(() => store.holdPending(scope));
  if (o.persistent) {
    const keep = await store.idsAllScopes(["pending", "resizing", "uploading", "error"]);
    await blobs.pruneQueueBlobs(new Set(keep));
  }
}
