import { ApiError } from "../shell";
import { fakeApi } from "../testing/fakeTransport";
import { createUploadApi, type UploadApi } from "./api";

function setup() {
  const fake = fakeApi();
  const apiRequest = vi.spyOn(fake.layer, "apiRequest");
  return { ...fake, apiRequest, api: createUploadApi(fake.layer) };
}

const keys = { original: "o/1.jpg", thumbnail: "t/1.jpg" };

describe("upload calls", () => {
  it.each<[string, (api: UploadApi) => Promise<unknown>, string, string, unknown]>([
    ["indexFaces", (a) => a.indexFaces(41), "POST", "/api/photos/41/index-faces", {}],
    ["indexFaces replacing", (a) => a.indexFaces(41, true), "POST", "/api/photos/41/index-faces", { replaceExisting: true }],
    ["preservarVinculos", (a) => a.preservarVinculos(9, [3, 4]), "POST", "/api/galerias-admin/fotos/9/preservar-vinculos", { fotos_antigas_ids: [3, 4] }],
    ["deleteGaleriaFoto", (a) => a.deleteGaleriaFoto(9), "DELETE", "/api/galerias-admin/fotos/9", undefined],
    ["deletePhotoS3", (a) => a.deletePhotoS3(9), "DELETE", "/api/photos/9", undefined],
    [
      "selecaoPresignedUrls without a content type",
      (a) => a.selecaoPresignedUrls(5, { filename: "a.jpg", client_upload_id: "c1" }),
      "POST",
      "/api/admin/estudio/selecoes/5/presigned-urls",
      { filename: "a.jpg", contentType: "image/jpeg", client_upload_id: "c1" },
    ],
    [
      "entregaPresignedUrls with a content type",
      (a) => a.entregaPresignedUrls(6, { filename: "a.png", contentType: "image/png", client_upload_id: "c2" }),
      "POST",
      "/api/admin/estudio/entregas/6/presigned-urls",
      { filename: "a.png", contentType: "image/png", client_upload_id: "c2" },
    ],
    [
      "confirmSelecaoS3",
      (a) => a.confirmSelecaoS3(5, { s3Keys: keys, filename: "a.jpg", metadata: { width: 4000, height: 3000 }, client_upload_id: "c1" }),
      "POST",
      "/api/admin/estudio/selecoes/5/confirm-s3",
      { s3Keys: keys, filename: "a.jpg", metadata: { width: 4000, height: 3000 }, client_upload_id: "c1" },
    ],
    [
      "confirmEntregaS3 with a selection photo",
      (a) => a.confirmEntregaS3(6, { s3Keys: keys, filename: "a.jpg", client_upload_id: "c2", selecao_foto_id: 77 }),
      "POST",
      "/api/admin/estudio/entregas/6/confirm-s3",
      { s3Keys: keys, filename: "a.jpg", client_upload_id: "c2", selecao_foto_id: 77 },
    ],
    [
      "confirmEntregaS3 without one",
      (a) => a.confirmEntregaS3(6, { s3Keys: keys, filename: "a.jpg", client_upload_id: "c2", selecao_foto_id: null }),
      "POST",
      "/api/admin/estudio/entregas/6/confirm-s3",
      { s3Keys: keys, filename: "a.jpg", client_upload_id: "c2" },
    ],
    ["an id that is not one segment", (a) => a.deletePhotoS3("1/../x?y"), "DELETE", "/api/photos/1%2F..%2Fx%3Fy", undefined],
  ])("%s", async (_, call, method, url, body) => {
    const { api, last } = setup();
    await call(api);
    const sent = last();
    expect([sent.method, sent.url]).toEqual([method, url]);
    expect(sent.body).toStrictEqual(body);
    expect(sent.headers).toMatchObject({ Authorization: "Bearer tok", "X-Tenant-Id": "7" });
  });

  it("answers what the server parsed", async () => {
    const { api, answer } = setup();
    const urls = { urls: { original: "https://s/o", medium: "https://s/m", thumbnail: "https://s/t" }, s3Keys: keys };
    answer({ json: { success: true, facesIndexed: 2, faces: [{}, {}] } }, { json: urls });
    expect(await api.indexFaces(1)).toEqual({ success: true, facesIndexed: 2, faces: [{}, {}] });
    expect(await api.selecaoPresignedUrls(1, { filename: "a.jpg", client_upload_id: "c" })).toEqual(urls);
  });

  it.each<[string, string | null | undefined, string | undefined, string]>([
    ["S3", "S3", undefined, "/api/photos/3"],
    ["s3 any case", "s3", "local", "/api/photos/3"],
    ["fallback s3", undefined, "s3", "/api/photos/3"],
    ["empty provider, fallback S3", "", "S3", "/api/photos/3"],
    ["local", "local", "s3", "/api/galerias-admin/fotos/3"],
    ["neither", null, undefined, "/api/galerias-admin/fotos/3"],
    ["another provider", "r2", undefined, "/api/galerias-admin/fotos/3"],
  ])("deletePhotoByProvider: %s", async (_, provider, fallback, url) => {
    const { api, last } = setup();
    await api.deletePhotoByProvider({ id: 3, ...(provider !== undefined ? { storage_provider: provider } : {}) }, fallback);
    expect([last().method, last().url]).toEqual(["DELETE", url]);
  });

  it("posts the gallery photos as multipart, the keep-original flag first", async () => {
    const { api, last, apiRequest, answer } = setup();
    answer({ json: { photos: [{ id: 1 }, { id: 2, original_processamento: { copia_crua: true, redimensionado: false } }] } });
    const files = [new File(["a"], "a.jpg"), { blob: new Blob(["bb"]), name: "b.jpg" }];
    const result = await api.uploadGalleryPhotos(12, files, { idempotencyKey: "k-1", keepOriginal: true });
    expect(result.photos.map((p) => p.id)).toEqual([1, 2]);
    const sent = last();
    expect([sent.method, sent.url]).toEqual(["POST", "/api/galleries/12/photos"]);
    expect(sent.headers["X-Idempotency-Key"]).toBe("k-1");
    // The transport sets the multipart type with its boundary.
    expect(Object.keys(sent.headers).map((h) => h.toLowerCase())).not.toContain("content-type");
    const form = sent.body as FormData;
    expect([...form.keys()]).toEqual(["original_sem_processamento", "photos", "photos"]);
    expect(form.get("original_sem_processamento")).toBe("1");
    expect(form.getAll("photos").map((f) => (f as File).name)).toEqual(["a.jpg", "b.jpg"]);
    // Whole batches of full-size photos on slow links: fifteen minutes, not the usual minute.
    expect(apiRequest.mock.calls[0]![1]).toMatchObject({ timeoutMs: 900_000 });
  });

  it("leaves the flag and the key out when not given", async () => {
    const { api, last } = setup();
    await api.uploadGalleryPhotos(12, [new File(["a"], "a.jpg")]);
    expect([...(last().body as FormData).keys()]).toEqual(["photos"]);
    expect(last().headers).not.toHaveProperty("X-Idempotency-Key");
  });

  it("lets the request layer's error through unchanged", async () => {
    const { api, answer, sent } = setup();
    answer({ status: 422, json: { message: "Arquivo inválido", code: "E_FILE" } });
    const error = await api.confirmSelecaoS3(5, { s3Keys: keys, filename: "a", metadata: { width: 1, height: 1 }, client_upload_id: "c" }).catch((e) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ message: "Arquivo inválido", status: 422, code: "E_FILE" });
    expect(sent).toHaveLength(1);
  });
});
