import { ApiError } from "../shell";
import { createStudioApi } from "../studio";
import { createUploadApi } from "../uploads";
import { fakeApiLayer } from "./fakeApi";

const NOW = new Date(2025, 2, 12, 12, 0);

describe("the in-process fake API under the request layer", () => {
  it("signs in and answers the studio calls with the seeded records", async () => {
    const { api, layer } = fakeApiLayer({ now: NOW });
    const login = { method: "POST", auth: false, body: { username: "demo", password: "demo1234" } };
    const answer = await layer.apiRequest<{ data: { access_token: string; tenant: { id: number } } }>("/api/membership/auth/login", login);
    layer.setApiAuth({ token: answer.data.access_token, tenantId: answer.data.tenant.id });

    const studio = createStudioApi({ apiRequest: layer.apiRequest, apiHost: api.bases.tier1, publicSite: "https://vamoli.test" });
    const selecao = await studio.getSelecao(1);
    expect(selecao.formando_nome).toBe("Ana Beatriz Souza");
    expect(selecao.fotos?.[0]?.url_original).toBe(`${api.bases.tier1}/uploads/selecoes/1/1.png`);
    expect(api.log("tier1").at(-1)?.headers).toMatchObject({ authorization: `Bearer ${answer.data.access_token}`, "x-tenant-id": "1" });

    await expect(layer.apiRequest("/api/membership/auth/login", { ...login, body: { username: "demo", password: "x" } }))
      .rejects.toEqual(new ApiError("Usuário ou senha inválidos.", 401));
  });

  it("moves a call to tier 2 when tier 1 answers 503", async () => {
    const { api, layer, diagnostics, signIn } = fakeApiLayer({ now: NOW });
    signIn();
    api.fault({ tier: "tier1", action: "status", status: 503 });
    const studio = createStudioApi({ apiRequest: layer.apiRequest, apiHost: api.bases.tier1, publicSite: "" });
    expect((await studio.listFotografos()).map((f) => f.nome)).toEqual(["Marina Lopes", "Rafael Gomes", "Beatriz Andrade"]);
    expect(api.log("tier1").map((e) => e.path)).toEqual(["/api/admin/estudio/fotografos"]);
    expect(api.log("tier2").map((e) => e.path)).toEqual(["/api/admin/estudio/fotografos"]);
    expect(diagnostics.map((d) => d.tipo)).toContain("tier-queda");
  });

  it("takes a gallery post's files from its multipart form", async () => {
    const { api, layer, signIn } = fakeApiLayer({ seed: "empty", now: NOW });
    api.add("users", { username: "ana" });
    const galeria = api.add("galerias", {});
    signIn("ana");
    const uploads = createUploadApi(layer);
    const file = new File(["abc"], "DSC 1.jpg", { type: "image/jpeg" });
    const answer = await uploads.uploadGalleryPhotos(galeria.id as number, [file], { keepOriginal: true, idempotencyKey: "k1" });
    expect(answer.photos[0]?.original_processamento).toEqual({ copia_crua: true, redimensionado: false });
    expect(api.log("tier1")[0]?.body).toEqual({
      form: [{ name: "original_sem_processamento", value: "1" }, { name: "photos", filename: "DSC 1.jpg", type: "image/jpeg", size: 3 }],
    });
  });
});
