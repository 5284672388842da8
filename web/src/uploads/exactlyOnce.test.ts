// Two windows upload one queue on a real SQLite (sql.js) to the fake API, through the real
// controller, senders, retries and request layer: the main window's send stalls and its heartbeat
// goes stale, a production-detail window takes its rows over and sends them while answers get lost
// after the server did its work, and the stalled send finally comes back refused. Every photo must
// arrive once and every row end done.
//
// The same run with the claim fence or the idempotency key taken away must break that: these
// cases keep the check honest, since a check that passes without the guards proves nothing.

import "fake-indexeddb/auto";
import type { Database } from "sql.js";
import { describe, expect, it, vi } from "vitest";
import { createInProcessApi } from "../testing/fakeApi";
import { memoryStorage } from "../testing/storage";
import { createRequestLayer, type HttpRequest } from "../shell";
import { createUploadApi, type UploadApi } from "./api";
import { fakeImages } from "./fakeImages";
import { SqliteQueueStore, type QueueChanges } from "./queueStore";
import { createSenders } from "./senders";
import { sqlAdapter, sqlJs } from "./sqlJsTesting";
import { createUploadController, type UploadSession } from "./uploadController";
import { createQueueBlobs, createWriteChain } from "./uploadQueueDb";

const PHOTOS = 6;
const WAIT = { timeout: 30_000, interval: 20 };

/** The store as built, counting the failures its workers try to write. */
class CountingStore extends SqliteQueueStore {
  failures = 0;
  override async patchClaimed(id: string, changes: QueueChanges): Promise<boolean> {
    const applied = await this.fencedWrite(id, changes);
    if (changes.status === "error") this.failures += 1;
    return applied;
  }
  protected fencedWrite(id: string, changes: QueueChanges): Promise<boolean> {
    return super.patchClaimed(id, changes);
  }
}

/** A store whose workers write whatever their claim says: the fence taken away. */
class UnfencedStore extends CountingStore {
  protected override async fencedWrite(id: string, changes: QueueChanges): Promise<boolean> {
    await this.patch(id, changes);
    return true;
  }
}

type Guards = { fence: boolean; key: boolean };

type Outcome = { notDone: unknown[]; duplicated: unknown[]; missing: number };

async function run(guards: Guards): Promise<Outcome> {
  const api = createInProcessApi();
  const auth = api.signIn("demo");
  const galeria = api.world.all("galerias").find((g) => g.tenant_id === auth.tenant.id)!;
  const route = `/api/galleries/${galeria.id}/photos`;
  const session: UploadSession = { scope: `${auth.tenant.id}:${auth.user.id}`, tenantId: Number(auth.tenant.id) };
  const db: Database = new (await sqlJs()).Database();

  // Each window with its own store, write chain and request layer; `hold` keeps its gallery posts
  // from reaching the server until released.
  const open = (name: string, secondary: boolean) => {
    let release: () => void = () => {};
    const held = { on: false, count: 0, gate: Promise.resolve() };
    const httpFetch = async (url: string, req: HttpRequest) => {
      if (held.on && url.endsWith(route)) {
        held.count += 1;
        await held.gate;
      }
      return api.fetch(url, req);
    };
    const bases = (["tier1", "tier2", "tier3", "tier4"] as const).map((t) => api.bases[t]);
    const layer = createRequestLayer({ bases, httpFetch, log: () => {}, console: { error: () => {} } });
    layer.setApiAuth({ token: auth.access_token, tenantId: auth.tenant.id });
    const real = createUploadApi(layer);
    const uploadApi: UploadApi = guards.key
      ? real
      : {
          ...real,
          uploadGalleryPhotos: (id, files, { idempotencyKey: _, ...options } = {}) => real.uploadGalleryPhotos(id, files, options),
        };
    const Store = guards.fence ? CountingStore : UnfencedStore;
    const store = new Store(sqlAdapter(db), name);
    const controller = createUploadController({
      openStore: async () => {
        await store.init();
        return store;
      },
      isPersistent: () => true,
      write: createWriteChain(),
      blobs: createQueueBlobs(() => indexedDB),
      secondary,
      createSenders: (prepareLimit) =>
        createSenders({
          api: uploadApi,
          putPresigned: layer.putPresigned,
          notify: () => {},
          prepareLimit,
          images: fakeImages(new Map(), true),
          retry: { random: () => 0, sleep: async () => {} },
          log: () => {},
        }),
      readPath: async (path) => new File([`bytes of ${path}`], path.split("/").pop()!, { type: "image/jpeg" }),
      notify: () => {},
      storage: memoryStorage({ vamoli_uploader_upload_auto: "false", vamoli_uploader_upload_concurrency: "2" }),
      hints: async () => ({}),
      log: () => {},
    });
    return {
      controller,
      store,
      held,
      hold() {
        held.on = true;
        held.gate = new Promise((resolve) => (release = resolve));
      },
      release: () => release(),
    };
  };
  const rows = () =>
    (db.exec("SELECT name, status FROM upload_queue ORDER BY seq")[0]?.values ?? []).map(([name, status]) => ({ name, status }));
  const created = () => [...api.world.creations.entries()].filter(([key]) => key.startsWith(`gallery:${galeria.id}:`));

  const main = open("main", false);
  main.hold();
  await main.controller.setSession(session);
  await main.controller.addFiles(
    { kind: "gallery", id: Number(galeria.id), nome: String(galeria.nome) },
    Array.from({ length: PHOTOS }, (_, i) => ({ path: `/fotos/EO_${i + 1}.jpg` })),
  );
  // Both of the main window's workers are stuck in a post; it stops beating.
  await vi.waitFor(() => expect(main.held.count).toBe(2), WAIT);
  db.run("UPDATE upload_queue_instances SET seen_at = 0 WHERE id = 'main'");

  // The production-detail window takes every row over; two of its answers get lost on the way.
  api.fault({ action: "drop-answer", match: route, times: 2 });
  const detail = open("detail", true);
  await detail.controller.setSession(session);
  await vi.waitFor(() => expect(rows().every((r) => r.status === "done")).toBe(true), WAIT);
  const posts = () => api.log().filter((r) => r.method === "POST" && r.path === route).length;
  expect(posts()).toBeGreaterThanOrEqual(PHOTOS + 2);

  // The stalled posts come back refused: the rows are someone else's now.
  api.clearFaults();
  api.fault({ action: "status", status: 403, match: route, persist: true });
  main.release();
  await vi.waitFor(() => expect(main.store.failures).toBe(2), WAIT);
  main.controller.dispose();
  detail.controller.dispose();
  return {
    notDone: rows().filter((r) => r.status !== "done").map((r) => r.name),
    duplicated: created().filter(([, n]) => n > 1).map(([key]) => key.split(":").pop()),
    missing: PHOTOS - created().length,
  };
}

describe("every photo once, with two windows, a takeover and lost answers", () => {
  it.each([
    ["as built", { fence: true, key: true }, (o: Outcome) => expect(o).toEqual({ notDone: [], duplicated: [], missing: 0 })],
    // The stalled window's refusal lands on rows the other window finished: photos that arrived are
    // shown failed, and a retry sends them again.
    ["without the claim fence", { fence: false, key: true }, (o: Outcome) =>
      expect(o).toEqual({ notDone: ["EO_1.jpg", "EO_2.jpg"], duplicated: [], missing: 0 })],
    // A retried post whose first answer was lost creates the photo again.
    ["without the idempotency key", { fence: true, key: false }, (o: Outcome) => {
      expect(o.duplicated.length).toBeGreaterThan(0);
      expect(o.notDone).toEqual([]);
    }],
  ])("%s", async (_case, guards, check) => {
    check(await run(guards));
  });
});
