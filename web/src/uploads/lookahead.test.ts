// A window that sends with one worker prepares the next photo while the current one is on the
// wire, on the queue's real SQL (sql.js), with senders that report their steps as the real ones
// take them (prepare, wait for their turn, send) and that the test releases one by one.

import "fake-indexeddb/auto";
import { describe, expect, it, vi } from "vitest";
import { memoryStorage } from "../testing/storage";
import { SqliteQueueStore, type QueueRow } from "./queueStore";
import type { SenderHooks } from "./senders";
import { sqlAdapter, sqlJs } from "./sqlJsTesting";
import { createUploadController, type Senders, type UploadSession } from "./uploadController";
import { createQueueBlobs, createWriteChain } from "./uploadQueueDb";

const SESSION: UploadSession = { scope: "7:1", tenantId: 7 };
const GALLERY = { kind: "gallery" as const, id: 5, nome: "Turma A" };

async function setup(workers: number, { reportsTransfer = false } = {}) {
  const db = new (await sqlJs()).Database();
  const store = new SqliteQueueStore(sqlAdapter(db), `win-${Math.random()}`);
  await store.init();
  const steps: string[] = [];
  const wire = new Map<string, () => void>();
  // With reportsTransfer, a sender tells when its bytes are out and then waits to be let finish.
  const outcome = new Map<string, () => void>();
  const send = async (row: QueueRow, _file: unknown, signal: AbortSignal, hooks: SenderHooks) => {
    await hooks.update({ status: "resizing" });
    steps.push(`prepared ${row.name}`);
    await hooks.transfer?.();
    await hooks.update({ status: "uploading" });
    steps.push(`sending ${row.name}`);
    await new Promise<void>((resolve) => wire.set(row.name, resolve));
    if (signal.aborted) return void (await hooks.aborted());
    steps.push(`sent ${row.name}`);
    if (reportsTransfer) {
      hooks.transferred?.();
      await new Promise<void>((resolve) => outcome.set(row.name, resolve));
    }
    await hooks.done({ finalSize: 3, resized: false });
  };
  const senders: Senders = { sendGalleryItem: send, sendSelecaoItem: send, sendEntregaItem: send };
  const controller = createUploadController({
    openStore: async () => store,
    isPersistent: () => true,
    write: createWriteChain(),
    blobs: createQueueBlobs(() => indexedDB),
    secondary: false,
    createSenders: () => senders,
    readPath: async (path) => new File(["abc"], path.split("/").pop()!, { type: "image/jpeg" }),
    notify: () => {},
    storage: memoryStorage({ vamoli_uploader_upload_auto: "false", vamoli_uploader_upload_concurrency: String(workers) }),
    hints: async () => ({}),
    log: () => {},
  });
  const statuses = () => (db.exec("SELECT status FROM upload_queue ORDER BY seq")[0]?.values ?? []).map((r) => r[0]);
  const release = (name: string) => vi.waitFor(() => {
    const go = wire.get(name);
    expect(go).toBeDefined();
    wire.delete(name);
    go!();
  });
  const finish = (name: string) => vi.waitFor(() => {
    const go = outcome.get(name);
    expect(go).toBeDefined();
    outcome.delete(name);
    go!();
  });
  return { controller, steps, statuses, release, finish };
}

const paths = (n: number) => Array.from({ length: n }, (_, i) => ({ path: `/fotos/IMG_${i + 1}.jpg` }));

describe("a lone worker", () => {
  it("prepares the next photo while one is sent, and sends it only once that one has ended", async () => {
    const s = await setup(1);
    await s.controller.setSession(SESSION);
    await s.controller.addFiles(GALLERY, paths(3));
    await vi.waitFor(() => expect(s.steps).toEqual(["prepared IMG_1.jpg", "sending IMG_1.jpg", "prepared IMG_2.jpg"]));
    expect(s.statuses()).toEqual(["uploading", "resizing", "pending"]);
    await s.release("IMG_1.jpg");
    await vi.waitFor(() => expect(s.steps.slice(3)).toEqual(["sent IMG_1.jpg", "sending IMG_2.jpg", "prepared IMG_3.jpg"]));
    await s.release("IMG_2.jpg");
    await s.release("IMG_3.jpg");
    await vi.waitFor(() => expect(s.statuses()).toEqual(["done", "done", "done"]));
    expect(s.steps.filter((step) => step.startsWith("sending"))).toEqual(["sending IMG_1.jpg", "sending IMG_2.jpg", "sending IMG_3.jpg"]);
  });

  it("sends the next photo as soon as the transfer before it is over, while that one writes its outcome", async () => {
    const s = await setup(1, { reportsTransfer: true });
    await s.controller.setSession(SESSION);
    await s.controller.addFiles(GALLERY, paths(2));
    await vi.waitFor(() => expect(s.steps).toEqual(["prepared IMG_1.jpg", "sending IMG_1.jpg", "prepared IMG_2.jpg"]));
    await s.release("IMG_1.jpg");
    await vi.waitFor(() => expect(s.steps.slice(3)).toEqual(["sent IMG_1.jpg", "sending IMG_2.jpg"]));
    expect(s.statuses()).toEqual(["uploading", "uploading"]);
    await s.finish("IMG_1.jpg");
    await s.release("IMG_2.jpg");
    await s.finish("IMG_2.jpg");
    await vi.waitFor(() => expect(s.statuses()).toEqual(["done", "done"]));
  });

  it("claims no row ahead when several workers share the link", async () => {
    const s = await setup(2);
    await s.controller.setSession(SESSION);
    await s.controller.addFiles(GALLERY, paths(3));
    await vi.waitFor(() => expect(s.steps.filter((step) => step.startsWith("sending"))).toHaveLength(2));
    expect(s.statuses()).toEqual(["uploading", "uploading", "pending"]);
    await s.release("IMG_1.jpg");
    await s.release("IMG_2.jpg");
    await s.release("IMG_3.jpg");
    await vi.waitFor(() => expect(s.statuses()).toEqual(["done", "done", "done"]));
  });
});
