// The art images of invitation layouts, kept in IndexedDB by tenant and layout id. A data URL of
// a print art weighs megabytes: in local storage it would eat the origin's few megabytes shared
// with the session, the settings and the production line's state, and a full quota makes every
// later write there fail.

export interface ArteStore {
  get(tenantId: string, layoutId: string): Promise<string | null>;
  put(tenantId: string, layoutId: string, dataUrl: string): Promise<void>;
  delete(tenantId: string, layoutId: string): Promise<void>;
}

const DB_NAME = "vamoli_uploader_convite";
const STORE = "artes";

const keyOf = (tenantId: string, layoutId: string) => `${tenantId}:${layoutId}`;

export function createArteStore(idb: () => IDBFactory | undefined = () => globalThis.indexedDB): ArteStore {
  const open = () =>
    new Promise<IDBDatabase>((resolve, reject) => {
      const factory = idb();
      if (!factory) return reject(new Error("Armazenamento local indisponível."));
      const request = factory.open(DB_NAME, 1);
      request.onupgradeneeded = () => {
        if (!request.result.objectStoreNames.contains(STORE)) request.result.createObjectStore(STORE);
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error ?? new Error("Armazenamento local indisponível."));
    });

  async function run<T>(mode: IDBTransactionMode, body: (s: IDBObjectStore) => IDBRequest): Promise<T> {
    const db = await open();
    try {
      return await new Promise<T>((resolve, reject) => {
        const tx = db.transaction(STORE, mode);
        const request = body(tx.objectStore(STORE));
        tx.oncomplete = () => resolve(request.result as T);
        tx.onerror = () => reject(tx.error ?? request.error);
        tx.onabort = () => reject(tx.error ?? new Error("Armazenamento local indisponível."));
      });
    } finally {
      db.close();
    }
  }

  return {
    get: async (tenantId, layoutId) => {
      const value = await run<unknown>("readonly", (s) => s.get(keyOf(tenantId, layoutId)));
      return typeof value === "string" ? value : null;
    },
    put: async (tenantId, layoutId, dataUrl) => {
      await run("readwrite", (s) => s.put(dataUrl, keyOf(tenantId, layoutId)));
    },
    delete: async (tenantId, layoutId) => {
      await run("readwrite", (s) => s.delete(keyOf(tenantId, layoutId)));
    },
  };
}
