import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { describe, expect, it, vi } from "vitest";
import { conviteLayoutsKey } from "../../lib/storageKeys";
import { fakeApiLayer } from "../../testing/fakeApi";
import { memoryStorage } from "../../testing/storage";
import { createConviteApi } from "./api";
import { createArteStore } from "./artStore";
import { defaultConviteLayout } from "./layout";
import { createLayoutStore, exportLayoutJson, importLayoutJson } from "./layoutStore";

const ART = `data:image/png;base64,${Buffer.from("\x89PNG arte da turma").toString("base64")}`;

function setup() {
  const fake = fakeApiLayer();
  const session = fake.signIn();
  const api = createConviteApi({ apiRequest: fake.layer.apiRequest, apiHost: fake.api.bases.tier1 });
  const storage = memoryStorage();
  const idb = new IDBFactory();
  const warn = vi.fn();
  const store = createLayoutStore({ storage, api, artes: createArteStore(() => idb), warn });
  const offline = (on: boolean) => fake.api.control("POST", "/convites", { offline: on });
  const templates = () => (fake.api.world as unknown as { conviteState: { templates: Array<Record<string, unknown>> } }).conviteState.templates;
  return { fake, tenant: String(session.tenant.id), storage, store, offline, templates, warn };
}

describe("layout store", () => {
  it("keeps a layout saved offline on this computer and sends it, art first, once the server is back", async () => {
    const { tenant, storage, store, offline, templates } = setup();
    const layout = { ...defaultConviteLayout({ id: 9001, nome: "Ignorada" }), codigoTurmaId: null, turmaNome: null, nome: "Modelo Ouro" };
    const withArt = { ...layout, arte: { ...layout.arte, dataUrl: ART, largura: 10, altura: 15 } };
    const before = templates().length;

    offline(true);
    const failed = await store.syncLayout(tenant, withArt);
    expect(failed.sincronizado).toBe(false);
    expect(failed.erro).toBeTruthy();
    const listedOffline = await store.listLayouts(tenant, null);
    expect(listedOffline.offline).toBe(true);
    expect(listedOffline.layouts).toEqual([expect.objectContaining({ id: layout.id, serverId: null, arte: expect.objectContaining({ dataUrl: ART }) })]);
    // The art waits in IndexedDB, not in local storage.
    expect(storage.getItem(conviteLayoutsKey(tenant))).not.toContain("base64");

    offline(false);
    expect(await store.syncPendingLayouts(tenant)).toEqual({ enviados: 1, falhas: 0 });
    expect(await store.syncPendingLayouts(tenant)).toEqual({ enviados: 0, falhas: 0 });
    expect(templates()).toHaveLength(before + 1);
    const sent = templates().at(-1)!;
    expect(sent).toMatchObject({ nome: "Modelo Ouro", codigo_turma_id: null, arte_largura: 10 });
    expect(JSON.stringify(sent.layout)).not.toContain("dataUrl");
    expect(sent.arte_url).toMatch(/^\/|^https?:/);

    const online = await store.listLayouts(tenant, null);
    expect(online.offline).toBe(false);
    const mine = online.layouts.filter((l) => l.id === layout.id);
    expect(mine).toHaveLength(1);
    expect(mine[0]).toMatchObject({ serverId: sent.id, arte: { dataUrl: ART, url: expect.stringMatching(/^https?:\/\/[^/]+\/uploads\/convites\/artes\//) } });
  });

  it("lists the class's templates, the company models and local layouts of the class only", async () => {
    const { tenant, store } = setup();
    await store.saveLayout(tenant, { ...defaultConviteLayout({ id: 1, nome: "Outra" }), nome: "Outra turma" }, true);
    const local = await store.saveLayout(tenant, { ...defaultConviteLayout({ id: 2, nome: "Esta" }), nome: "Só aqui" }, true);
    const { layouts, offline } = await store.listLayouts(tenant, 2);
    expect(offline).toBe(false);
    expect(layouts.every((l) => l.codigoTurmaId === null || l.codigoTurmaId === 2)).toBe(true);
    expect(layouts.map((l) => l.nome)).toContain(local.nome);
    expect(layouts.map((l) => l.nome)).not.toContain("Outra turma");
  });

  it("retries a full local storage without the art, then gives up with a log line", async () => {
    const fake = fakeApiLayer();
    const api = createConviteApi({ apiRequest: fake.layer.apiRequest, apiHost: fake.api.bases.tier1 });
    const storage = memoryStorage();
    const setItem = storage.setItem;
    storage.setItem = (k, v) => {
      if (v.includes("base64")) throw new DOMException("full", "QuotaExceededError");
      setItem(k, v);
    };
    const warn = vi.fn();
    const store = createLayoutStore({ storage, api, artes: null, warn });
    const layout = defaultConviteLayout(null);
    await store.saveLayout("t", { ...layout, arte: { ...layout.arte, dataUrl: ART } }, true);
    expect((await store.getLocalLayout("t", layout.id))?.arte.dataUrl).toBeNull();
    expect(warn).not.toHaveBeenCalled();
    storage.failWrites = true;
    await store.saveLayout("t", layout, true);
    expect(warn).toHaveBeenCalledWith("[convite] não foi possível guardar os layouts localmente");
  });

  it("deletes on the server and here", async () => {
    const { tenant, store, templates } = setup();
    const { layout } = await store.syncLayout(tenant, defaultConviteLayout({ id: 2, nome: "X" }));
    expect(templates().some((t) => t.id === layout.serverId)).toBe(true);
    await store.deleteLayout(tenant, layout);
    expect(templates().some((t) => t.id === layout.serverId)).toBe(false);
    expect(await store.getLocalLayout(tenant, layout.id)).toBeNull();
  });
});

describe("layout files", () => {
  it("exports without the server id and imports as a new, bounded layout", () => {
    const layout = { ...defaultConviteLayout(null), serverId: 4 };
    const text = exportLayoutJson({ ...layout, pagina: { ...layout.pagina, dpi: 20000, largura: 0.1 } });
    expect(JSON.parse(text).serverId).toBeNull();
    const imported = importLayoutJson(text);
    expect(imported.id).not.toBe(layout.id);
    expect(imported.pagina).toMatchObject({ dpi: 1200, largura: 10, altura: 150 });
    expect(imported.elementos).toHaveLength(3);
  });

  it.each(["", "{", "[1,2]", "42", "null"])("refuses %j", (text) => {
    expect(() => importLayoutJson(text)).toThrow("Arquivo de layout inválido.");
  });
});
