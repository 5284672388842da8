// The senders against the in-process fake API: retries carry one idempotency key (gallery) or one
// client_upload_id (variants), so faults and a second sender of the same row create one photo.

import { describe, expect, it, vi } from "vitest";
import { fakeApiLayer } from "../testing/fakeApi";
import { createUploadApi } from "./api";
import { EXIF6, fakeImages } from "./fakeImages";
import type { QueueRow } from "./queueStore";
import { createSenders, type SenderHooks } from "./senders";
import { createLimit } from "./uploadController";

function setup(over: { prepareLimit?: ReturnType<typeof createLimit> } = {}) {
  const fake = fakeApiLayer();
  const session = fake.signIn();
  const tenant = session.tenant.id;
  const mine = (c: "galerias" | "selecoes" | "entregas") => fake.api.world.all(c).find((r) => r.tenant_id === tenant)!;
  const jpeg = new File([EXIF6], "IMG_1.jpg", { type: "image/jpeg" });
  const images = fakeImages(new Map([[jpeg, [4000, 3000]]]), true);
  const toasts: string[] = [];
  const senders = createSenders({
    api: createUploadApi(fake.layer),
    putPresigned: fake.layer.putPresigned,
    notify: (m) => void toasts.push(m),
    images,
    retry: { random: () => 0, sleep: async () => {} },
    log: () => {},
    ...over,
  });
  const hooks = () => {
    const calls: unknown[][] = [];
    const h: SenderHooks = {
      update: (c) => void calls.push(["update", c]),
      done: (r) => void calls.push(["done", r]),
      failed: (m) => void calls.push(["failed", m]),
      aborted: () => void calls.push(["aborted"]),
    };
    return { h, calls };
  };
  const row = (kind: QueueRow["targetKind"], targetId: number, over: Partial<QueueRow> = {}): QueueRow => ({
    id: "r1", seq: 1, clientUploadId: "c-1", name: "IMG_1.jpg", hasBlob: false, targetKind: kind, targetId,
    targetName: "Alvo", status: "pending", originalSize: jpeg.size, ...over,
  });
  return { fake, mine, jpeg, senders, hooks, row, toasts };
}

const galleryFotos = (s: ReturnType<typeof setup>, id: unknown) => s.fake.api.world.all("galeria_fotos").filter((f) => f.galeria_id === id);

describe("the gallery sender", () => {
  it("retries a 503 on every tier with one key and creates the photo once, even sent twice", async () => {
    const s = setup();
    const galeria = s.mine("galerias");
    const before = galleryFotos(s, galeria.id).length;
    s.fake.api.fault({ action: "status", status: 503, match: `/api/galleries/${galeria.id}/photos`, times: 4 });
    const first = s.hooks();
    await s.senders.sendGalleryItem(s.row("gallery", Number(galeria.id)), s.jpeg, new AbortController().signal, first.h);
    expect(first.calls).toEqual([
      ["update", { status: "resizing" }],
      ["update", { status: "uploading", finalSize: s.jpeg.size, resized: false }],
      ["update", { retrying: 1 }],
      ["done", { finalSize: s.jpeg.size, resized: false }],
    ]);
    // a second window that took the row over after a crash sends it again
    await s.senders.sendGalleryItem(s.row("gallery", Number(galeria.id)), s.jpeg, new AbortController().signal, s.hooks().h);
    expect(galleryFotos(s, galeria.id).length).toBe(before + 1);
    const posts = s.fake.api.log().filter((r) => r.method === "POST" && r.path.endsWith("/photos"));
    expect(posts.length).toBe(6);
    expect(new Set(posts.map((p) => p.headers["x-idempotency-key"]))).toEqual(new Set(["c-1"]));
  });

  it("fails the row with the server's message on a 400 and never retries it", async () => {
    const s = setup();
    const { h, calls } = s.hooks();
    await s.senders.sendGalleryItem(s.row("gallery", 999_999), s.jpeg, new AbortController().signal, h);
    expect(calls.at(-1)).toEqual(["failed", "Galeria não encontrada."]);
  });

  it("keeps the old photos and warns when the new one cannot take their links", async () => {
    const s = setup();
    const galeria = s.mine("galerias");
    const old = galleryFotos(s, galeria.id)[0]!;
    s.fake.api.fault({ action: "status", status: 500, match: "/api/galerias-admin/fotos/", times: 10 });
    const { h, calls } = s.hooks();
    const meta = { replaceFotos: [{ id: Number(old.id) }] };
    await s.senders.sendGalleryItem(s.row("gallery", Number(galeria.id), { meta }), s.jpeg, new AbortController().signal, h);
    expect(calls.at(-1)?.[0]).toBe("done");
    expect(s.fake.api.world.get("galeria_fotos", old.id as number)).not.toBeNull();
    expect(s.toasts).toEqual(["A nova versão de IMG_1.jpg foi enviada, mas a antiga foi mantida para proteger os vínculos dos formandos."]);
  });
});

describe("the variant senders", () => {
  it("re-presigns a selection after a 403 put and confirms one photo per client_upload_id", async () => {
    const s = setup();
    const selecao = s.mine("selecoes");
    const count = () => s.fake.api.world.all("selecao_fotos").filter((f) => f.selecao_id === selecao.id).length;
    const before = count();
    s.fake.api.fault({ action: "status", status: 403, tier: "storage", method: "PUT", times: 1 });
    const { h, calls } = s.hooks();
    const item = s.row("selecao", Number(selecao.id));
    await s.senders.sendSelecaoItem(item, s.jpeg, new AbortController().signal, h);
    expect(calls.at(-1)?.[0]).toBe("done");
    await s.senders.sendSelecaoItem(item, s.jpeg, new AbortController().signal, s.hooks().h);
    expect(count()).toBe(before + 1);
    const puts = s.fake.api.log("storage").filter((r) => r.method === "PUT");
    expect(puts.every((p) => p.headers["authorization"] === undefined && p.headers["x-tenant-id"] === undefined)).toBe(true);
    const presigns = s.fake.api.log().filter((r) => r.path.endsWith("/presigned-urls"));
    expect(presigns.map((p) => (p.body as { client_upload_id: string }).client_upload_id)).toEqual(["c-1", "c-1", "c-1"]);
  });

  it("hands a cancelled delivery item to the abort step", async () => {
    const s = setup();
    const entrega = s.mine("entregas");
    const controller = new AbortController();
    const { h, calls } = s.hooks();
    const update = vi.fn((c: unknown) => {
      calls.push(["update", c]);
      controller.abort();
    });
    await s.senders.sendEntregaItem(s.row("entrega", Number(entrega.id)), s.jpeg, controller.signal, { ...h, update });
    expect(calls.at(-1)).toEqual(["aborted"]);
  });
});

describe("the preparation limit", () => {
  it.each(["gallery", "selecao", "entrega"] as const)("ends a cancelled %s item that waits for its turn, unprepared", async (kind) => {
    const prepareLimit = createLimit(1);
    let free!: () => void;
    const busy = prepareLimit(() => new Promise<void>((resolve) => (free = resolve)));
    const s = setup({ prepareLimit });
    const controller = new AbortController();
    const { h, calls } = s.hooks();
    const send = { gallery: s.senders.sendGalleryItem, selecao: s.senders.sendSelecaoItem, entrega: s.senders.sendEntregaItem }[kind];
    const sent = send(s.row(kind, 1), s.jpeg, controller.signal, h);
    await vi.waitFor(() => expect(calls).toEqual([["update", { status: "resizing" }]]));
    controller.abort();
    // Ended while the other preparation still holds the only slot.
    await vi.waitFor(() => expect(calls.at(-1)).toEqual(["aborted"]));
    await sent;
    // The slot was never taken by the cancelled item: the next one gets it once the first ends.
    free();
    await busy;
    expect(await prepareLimit(async () => "next")).toBe("next");
  });
});
