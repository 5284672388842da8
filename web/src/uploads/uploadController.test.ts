// The upload controller of a window on the queue's real SQL (sql.js), with senders that the test
// drives: validation of added files, the worker run, pause, sign-out, fencing and unreadable paths.

import "fake-indexeddb/auto";
import type { Database } from "sql.js";
import { describe, expect, it, vi } from "vitest";
import { memoryStorage } from "../testing/storage";
import type { QueueRow, UploadQueueStore } from "./queueStore";
import { SqliteQueueStore } from "./queueStore";
import type { SenderHooks } from "./senders";
import { sqlAdapter, sqlJs } from "./sqlJsTesting";
import { readUploadHistory } from "./history";
import { createUploadController, type Senders, type UploadSession } from "./uploadController";
import { createQueueBlobs, createWriteChain, type QueueBlobs } from "./uploadQueueDb";

const SESSION: UploadSession = { scope: "7:1", tenantId: 7 };
const GALLERY = { kind: "gallery" as const, id: 5, nome: "Turma A" };

type Sent = { row: QueueRow; hooks: SenderHooks; signal: AbortSignal; finish(ok?: boolean): Promise<void> };

/** Senders that wait until the test finishes each item. */
function heldSenders() {
  const sent: Sent[] = [];
  const send = (row: QueueRow, _file: File, signal: AbortSignal, hooks: SenderHooks) =>
    new Promise<void>((resolve) => {
      const item: Sent = {
        row,
        hooks,
        signal,
        async finish(ok = true) {
          await hooks.update({ status: "uploading", finalSize: 3, resized: false });
          // As the real senders do, an item aborted meanwhile ends through its abort step.
          if (signal.aborted) return resolve();
          if (ok) await hooks.done({ finalSize: 3, resized: false });
          else await hooks.failed("Falha no upload (400)");
          resolve();
        },
      };
      signal.addEventListener("abort", () => void Promise.resolve(hooks.aborted()).then(() => resolve()));
      sent.push(item);
    });
  const senders: Senders = { sendGalleryItem: send, sendSelecaoItem: send, sendEntregaItem: send };
  return { sent, senders };
}

type SetupOptions = {
  db?: Database;
  secondary?: boolean;
  workers?: number;
  readPath?: (p: string) => Promise<File>;
  /** Wraps the blob store, e.g. to slow the opening down. */
  blobs?: (blobs: QueueBlobs) => QueueBlobs;
  /** Wraps the queue store, e.g. to make its writes fail. */
  store?: (store: UploadQueueStore) => UploadQueueStore;
};

async function setup(options: SetupOptions = {}) {
  const db = options.db ?? new (await sqlJs()).Database();
  const store = new SqliteQueueStore(sqlAdapter(db), `win-${Math.random()}`);
  await store.init();
  const { sent, senders } = heldSenders();
  const toasts: string[] = [];
  const storage = memoryStorage({ vamoli_uploader_upload_auto: "false", vamoli_uploader_upload_concurrency: String(options.workers ?? 3) });
  const blobs = (options.blobs ?? ((b) => b))(createQueueBlobs(() => indexedDB));
  const opened = options.store?.(store) ?? store;
  const controller = createUploadController({
    openStore: async () => opened,
    isPersistent: () => true,
    write: createWriteChain(),
    blobs,
    secondary: options.secondary ?? false,
    createSenders: () => senders,
    readPath: options.readPath ?? (async (path) => new File(["abc"], path.split("/").pop()!, { type: "image/jpeg" })),
    notify: (m) => void toasts.push(m),
    storage,
    hints: async () => ({}),
    log: () => {},
  });
  const rows = () => db.exec("SELECT name, status, claimed_by FROM upload_queue ORDER BY seq")[0]?.values ?? [];
  const statuses = () => rows().map((r) => r[1]);
  return { db, store, controller, sent, toasts, storage, blobs, rows, statuses };
}

const jpeg = (name: string, size = 3) => new File([new Uint8Array(size)], name, { type: "image/jpeg" });
const paths = (n: number) => Array.from({ length: n }, (_, i) => ({ path: `/fotos/IMG_${i + 1}.jpg` }));

describe("addFiles", () => {
  it("queues valid files once and counts what it ignored", async () => {
    const s = await setup({ workers: 1 });
    await s.controller.setSession(SESSION);
    s.controller.pause();
    const huge = jpeg("huge.jpg");
    Object.defineProperty(huge, "size", { value: 1024 ** 3 + 1 });
    const limit = jpeg("limit.jpg");
    Object.defineProperty(limit, "size", { value: 1024 ** 3 });
    await s.controller.addFiles(GALLERY, [
      new File(["x"], "notas.txt"),
      new File([], "vazia.png", { type: "image/png" }),
      huge,
      limit,
      jpeg("IMG_1.jpg"),
      { path: "/fotos/IMG_2.HEIC" },
      { path: "/fotos/IMG_3.jpg", meta: { originalSemProcessamento: true } },
    ]);
    expect(s.toasts).toEqual(["3 arquivo(s) inválido(s) ou repetido(s) ignorado(s)."]);
    expect(s.rows().map((r) => r[0])).toEqual(["limit.jpg", "IMG_1.jpg", "IMG_2.HEIC", "IMG_3.jpg"]);
    // the same file again, and a HEIC for a selection
    await s.controller.addFiles(GALLERY, [jpeg("img_1.JPG")]);
    await s.controller.addFiles({ kind: "selecao", id: 9, nome: "Ana" }, [{ path: "/fotos/IMG_2.HEIC" }]);
    expect(s.toasts.slice(1)).toEqual(["1 arquivo(s) inválido(s) ou repetido(s) ignorado(s).", "1 arquivo(s) inválido(s) ou repetido(s) ignorado(s)."]);
    expect(s.controller.getState().lastAdded).toBe(3);
    expect(s.controller.getState().counts).toMatchObject({ pending: 4, total: 4, active: 4 });
  });

  it("queues files dropped while the queue is still opening as new work, not as leftovers to hold", async () => {
    let release!: () => void;
    const slow = new Promise<void>((resolve) => (release = resolve));
    const s = await setup({
      workers: 2,
      blobs: (b) => ({ ...b, readLegacyQueue: async (key) => (await slow, b.readLegacyQueue(key)) }),
    });
    const opening = s.controller.setSession(SESSION);
    const adding = s.controller.addFiles(GALLERY, [jpeg("IMG_1.jpg"), jpeg("IMG_2.jpg")]);
    await new Promise((r) => setTimeout(r, 20));
    release();
    await Promise.all([opening, adding]);
    expect(s.controller.getState().counts).toMatchObject({ held: 0 });
    expect(s.controller.getState().heldTargets).toEqual([]);
    await vi.waitFor(() => expect(s.sent.map((i) => i.row.name)).toEqual(["IMG_1.jpg", "IMG_2.jpg"]));
  });
});

describe("the worker run", () => {
  it("sends every row once, pauses after the items in flight, and reports the run", async () => {
    const s = await setup({ workers: 3 });
    await s.controller.setSession(SESSION);
    await s.controller.addFiles(GALLERY, paths(5));
    await vi.waitFor(() => expect(s.sent).toHaveLength(3));
    s.controller.pause();
    for (const item of s.sent.splice(0)) await item.finish(item.row.name !== "IMG_2.jpg");
    await vi.waitFor(() => expect(s.toasts).toEqual(["2 arquivos enviados", "1 arquivo(s) falharam"]));
    expect(s.sent).toHaveLength(0); // paused: nothing more was claimed
    expect(s.controller.getState().counts).toMatchObject({ done: 2, error: 1, pending: 2, active: 2 });
    s.controller.resume();
    await vi.waitFor(() => expect(s.sent).toHaveLength(2));
    for (const item of s.sent.splice(0)) await item.finish();
    await vi.waitFor(() => expect(s.statuses()).toEqual(["done", "error", "done", "done", "done"]));
    const history = readUploadHistory(s.storage, 7);
    expect(history.map((e) => e.status).sort()).toEqual(["error", "success", "success", "success", "success"]);
    expect(history.find((e) => e.status === "error")).toMatchObject({ fileName: "IMG_2.jpg", error: "Falha no upload (400)" });
  });

  it("gives rows added during a run to its free workers at once, not after its slowest item", async () => {
    const s = await setup({ workers: 2 });
    await s.controller.setSession(SESSION);
    await s.controller.addFiles(GALLERY, [jpeg("IMG_1.jpg")]);
    await vi.waitFor(() => expect(s.sent).toHaveLength(1));
    // The first item stalls; the second worker found nothing and ended.
    await s.controller.addFiles(GALLERY, [jpeg("IMG_2.jpg")]);
    await vi.waitFor(() => expect(s.sent.map((i) => i.row.name)).toEqual(["IMG_1.jpg", "IMG_2.jpg"]));
    await s.sent[1]!.finish();
    // Within the worker limit: with both workers busy, a third row waits for a free one.
    await s.controller.addFiles(GALLERY, [jpeg("IMG_3.jpg")]);
    await vi.waitFor(() => expect(s.sent).toHaveLength(3));
    await s.controller.addFiles(GALLERY, [jpeg("IMG_4.jpg")]);
    await s.controller.refresh();
    expect(s.sent).toHaveLength(3);
    await s.sent[2]!.finish();
    await vi.waitFor(() => expect(s.sent).toHaveLength(4));
    for (const item of [s.sent[0]!, s.sent[3]!]) await item.finish();
    await vi.waitFor(() => expect(s.statuses()).toEqual(["done", "done", "done", "done"]));
    await vi.waitFor(() => expect(s.toasts).toEqual(["4 arquivos enviados"]));
  });

  it("marks lastUploaded when a target's last active row ends, also in error", async () => {
    const s = await setup({ workers: 1 });
    await s.controller.setSession(SESSION);
    await s.controller.addFiles(GALLERY, paths(1));
    await vi.waitFor(() => expect(s.sent).toHaveLength(1));
    await s.controller.refresh();
    expect(s.controller.getState().lastUploaded).toBeNull();
    await s.sent[0]!.finish(false);
    await vi.waitFor(() => expect(s.controller.getState().lastUploaded).toMatchObject({ kind: "gallery", id: 5 }));
  });

  it("returns running rows to pending at sign-out and holds them at the next sign-in", async () => {
    const s = await setup({ workers: 2 });
    await s.controller.setSession(SESSION);
    await s.controller.addFiles(GALLERY, paths(3));
    await vi.waitFor(() => expect(s.sent).toHaveLength(2));
    await s.sent[0]!.hooks.update({ status: "uploading" });
    await s.controller.setSession(null);
    await vi.waitFor(() => expect(s.statuses()).toEqual(["pending", "pending", "pending"]));
    expect(s.rows().every((r) => r[2] === null)).toBe(true);
    await s.controller.setSession(SESSION);
    expect(s.controller.getState().counts).toMatchObject({ held: 3, pending: 0, active: 0 });
    expect(s.controller.getState().heldTargets).toEqual([{ kind: "gallery", id: 5, nome: "Turma A", count: 3 }]);
    await s.controller.resumeHeld({ kind: "gallery", id: 5 });
    await vi.waitFor(() => expect(s.sent).toHaveLength(4));
  });

  it("lets a window whose claim was taken over write nothing", async () => {
    const s = await setup({ workers: 1 });
    await s.controller.setSession(SESSION);
    await s.controller.addFiles(GALLERY, [jpeg("IMG_1.jpg")]);
    await vi.waitFor(() => expect(s.sent).toHaveLength(1));
    // Another window decides this one is dead and takes the row.
    const other: UploadQueueStore = new SqliteQueueStore(sqlAdapter(s.db), "other");
    await other.reclaimAbandoned(SESSION.scope);
    s.db.run("DELETE FROM upload_queue_instances");
    await other.reclaimAbandoned(SESSION.scope);
    const taken = await other.claimNext(SESSION.scope);
    expect(taken?.name).toBe("IMG_1.jpg");
    await s.sent[0]!.finish();
    expect(s.sent[0]!.signal.aborted).toBe(true);
    expect(s.statuses()).toEqual(["pending"]);
    expect(s.rows()[0]![2]).toBe("other");
    // the new owner still finds the contents
    expect(await s.blobs.getQueueBlob(taken!.id)).toBeDefined();
    expect(readUploadHistory(s.storage, 7)).toEqual([]);
  });

  it("lets a stalled send finish a row that its window claimed again, instead of sending it twice", async () => {
    const s = await setup({ workers: 2 });
    await s.controller.setSession(SESSION);
    await s.controller.addFiles(GALLERY, paths(2));
    await vi.waitFor(() => expect(s.sent).toHaveLength(2));
    // Another window opens and finds this one silent: both rows go back to the queue.
    s.db.run("DELETE FROM upload_queue_instances");
    await new SqliteQueueStore(sqlAdapter(s.db), "other").reclaimAbandoned(SESSION.scope);
    const [first, second] = s.sent;
    await second!.finish(); // fenced out: its row is free now
    expect(second!.signal.aborted).toBe(true);
    // the worker claims both rows again: the first is still being sent, the second is sent anew
    await vi.waitFor(() => expect(s.sent).toHaveLength(3));
    await first!.finish();
    await s.sent[2]!.finish();
    await vi.waitFor(() => expect(s.statuses()).toEqual(["done", "done"]));
    expect(s.sent.map((x) => x.row.name)).toEqual(["IMG_1.jpg", "IMG_2.jpg", "IMG_2.jpg"]);
  });

  it.each([
    ["a path that cannot be read", async () => Promise.reject(new Error("arquivo maior que 1 GiB")), "Não foi possível ler o arquivo"],
  ])("fails %s with its message", async (_what, readPath, message) => {
    const s = await setup({ workers: 1, readPath });
    await s.controller.setSession(SESSION);
    await s.controller.addFiles(GALLERY, paths(1));
    await vi.waitFor(() => expect(s.controller.getState().errorItems.map((i) => i.error)).toEqual([message]));
    expect(s.sent).toHaveLength(0);
  });
});

/** The store, with the nth call of one write method throwing `times` times in a row. */
function throwing(method: "patchClaimed" | "remove", nth: number, times: number) {
  return (store: UploadQueueStore): UploadQueueStore => {
    let calls = 0;
    let thrown = 0;
    return new Proxy(store, {
      get(target, key) {
        const value = Reflect.get(target, key, target) as unknown;
        if (key !== method || typeof value !== "function") return typeof value === "function" ? value.bind(target) : value;
        return (...args: unknown[]) => {
          calls += 1;
          if (calls >= nth && thrown < times) {
            thrown += 1;
            return Promise.reject(new Error("database or disk is full"));
          }
          return (value as (...a: unknown[]) => Promise<unknown>).apply(target, args);
        };
      },
    });
  };
}

describe("a queue write that throws", () => {
  // The fenced writes of one item: its start, the sender's "uploading", then "done" or "error".
  const steps = [
    ["the start", 1, true],
    ["the sender's update", 2, true],
    ["the done write", 3, true],
    ["the error write", 3, false],
  ] as const;

  it.each(steps)("once, at %s, is written again and the row ends as it should", async (_step, nth, ok) => {
    const s = await setup({ workers: 1, store: throwing("patchClaimed", nth, 1) });
    await s.controller.setSession(SESSION);
    await s.controller.addFiles(GALLERY, [jpeg("IMG_1.jpg")]);
    await vi.waitFor(() => expect(s.sent).toHaveLength(1));
    await s.sent[0]!.finish(ok);
    await vi.waitFor(() => expect(s.statuses()).toEqual([ok ? "done" : "error"]));
  });

  it.each(steps)("twice, at %s, fails the row where the user sees it and can retry it", async (_step, nth, ok) => {
    const s = await setup({ workers: 1, store: throwing("patchClaimed", nth, 2) });
    await s.controller.setSession(SESSION);
    await s.controller.addFiles(GALLERY, [jpeg("IMG_1.jpg")]);
    if (nth > 1) {
      await vi.waitFor(() => expect(s.sent).toHaveLength(1));
      await s.sent[0]!.finish(ok);
    }
    await vi.waitFor(() =>
      expect(s.controller.getState().errorItems.map((i) => i.error)).toEqual(["Não foi possível registrar o envio na fila"]));
    await vi.waitFor(() => expect(s.toasts).toEqual(["1 arquivo(s) falharam"]));
    await s.controller.retryItem(s.controller.getState().errorItems[0]!.id);
    await vi.waitFor(() => expect(s.sent.at(-1)?.signal.aborted).toBe(false));
    await s.sent.at(-1)!.finish();
    await vi.waitFor(() => expect(s.statuses()).toEqual(["done"]));
  });

  it("deletes a cancelled row whose deletion failed once", async () => {
    const s = await setup({ workers: 1, store: throwing("remove", 1, 1) });
    await s.controller.setSession(SESSION);
    await s.controller.addFiles(GALLERY, [jpeg("IMG_1.jpg")]);
    await vi.waitFor(() => expect(s.sent).toHaveLength(1));
    await s.controller.removeItem(s.sent[0]!.row.id);
    await vi.waitFor(() => expect(s.rows()).toEqual([]));
  });
});
