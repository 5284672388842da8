import { describe, expect, it } from "vitest";
import { fakeApiLayer } from "../testing/fakeApi";
import { createGalleryApi, RETRY_ALL_MAX_PASSES } from "./api";

function setup() {
  const fake = fakeApiLayer();
  fake.signIn();
  return { ...fake, gallery: createGalleryApi(fake.layer) };
}

const paths = (log: { method: string; path: string }[]) => log.map((e) => `${e.method} ${e.path}`);

describe("gallery API", () => {
  it("lists the first 200 galleries of an account with more", async () => {
    const { api, gallery } = setup();
    for (let i = 0; i < 230; i++) api.world.add("galerias", { nome: `Extra ${i}` });
    const list = await gallery.listGalerias();
    expect(list).toHaveLength(200);
    expect(api.log().at(-1)?.query).toEqual([["page", "1"], ["limit", "200"]]);
  });

  it("keeps every id a single encoded path segment", async () => {
    const { api, gallery } = setup();
    await gallery.listGaleriaFotos("1/../2", 1).catch(() => {});
    await gallery.setFotoCapa(1, "5?x=1").catch(() => {});
    await gallery.listVinculos("1", "7#a").catch(() => {});
    expect(api.log().map((e) => e.path)).toEqual([
      "/api/galerias-admin/galerias/1%2F..%2F2/fotos",
      "/api/galerias-admin/galerias/1/foto-capa/5%3Fx%3D1",
      "/api/galerias-admin/galerias/1/pre-selecao/formando-usuario/7%23a/vinculos",
    ]);
  });

  it("answers a page past the end with the real number of pages", async () => {
    const { gallery } = setup();
    const page = await gallery.listGaleriaFotos(1, 9);
    expect(page.fotos).toEqual([]);
    expect(page.pagination).toMatchObject({ totalPages: 1, total: 12 });
  });
});

describe("retryAllFaceIndexFailures", () => {
  it("asks for the given-up photos on the first pass only and stops when a pass has nothing left", async () => {
    const { api, gallery } = setup();
    api.control("POST", "/facial/3", { pendente: 120, desistiu: 7 });
    const result = await gallery.retryAllFaceIndexFailures(3, true);
    const bodies = api.log().filter((e) => e.path.endsWith("/retry")).map((e) => e.body);
    expect(bodies).toEqual([
      { galeriaId: 3, incluirDesistidas: true, limite: 50 },
      { galeriaId: 3, incluirDesistidas: false, limite: 50 },
      { galeriaId: 3, incluirDesistidas: false, limite: 50 },
    ]);
    expect(result).toEqual({ relidas: 127, restantes: 0 });
  });

  it("gives up after its pass cap when photos keep failing", async () => {
    const { api, gallery } = setup();
    api.control("POST", "/facial/3", { pendente: 1_000_000 });
    const result = await gallery.retryAllFaceIndexFailures(3, false);
    expect(paths(api.log()).filter((p) => p.endsWith("/retry"))).toHaveLength(RETRY_ALL_MAX_PASSES);
    expect(result.relidas).toBe(RETRY_ALL_MAX_PASSES * 50);
  });
});
