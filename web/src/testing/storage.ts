// An in-memory Storage, one per window or test, with a switch that makes it refuse writes.

export type MemoryStorage = Storage & { data: Map<string, string>; failWrites: boolean };

export function memoryStorage(initial: Record<string, string> = {}): MemoryStorage {
  const data = new Map(Object.entries(initial));
  const storage = {
    data,
    failWrites: false,
    get length() {
      return data.size;
    },
    key: (i: number) => [...data.keys()][i] ?? null,
    getItem: (k: string) => data.get(k) ?? null,
    setItem(k: string, v: string) {
      if (storage.failWrites) throw new DOMException("QuotaExceededError", "QuotaExceededError");
      data.set(k, String(v));
    },
    removeItem: (k: string) => void data.delete(k),
    clear: () => data.clear(),
  };
  return storage;
}
