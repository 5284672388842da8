// Photos in and out: the gallery photo post (idempotent by its key), face indexing, the links of a
// replaced photo, deletion, and the presign and confirmation calls of selection and delivery
// uploads. Presigned addresses point at the object-storage fake (media.mjs), which keeps what is
// PUT; a confirmation refuses a key that was never stored.

import { keyOf } from "../world.mjs";
import { mine, mineEntrega, mineSelecao } from "./studio.mjs";
import { fail, field, json, notFound, route, sameId } from "./common.mjs";

export const BUCKET = "vamoli-fotos";

const tenantOf = (ctx) => ctx.session.tenant.id;

// Counts every photo made, so a test can tell a photo created twice from one answered twice.
const created = (ctx, kind, target, name) => {
  const key = `${kind}:${target}:${name}`;
  ctx.world.creations.set(key, (ctx.world.creations.get(key) ?? 0) + 1);
};

/** The address under which the API shows a stored object. */
export const objectPath = (key) => `/uploads/objects/${key.split("/").map(encodeURIComponent).join("/")}`;

const safeName = (name) => String(name).replace(/[^A-Za-z0-9._-]+/g, "_").slice(-120) || "foto.jpg";

function mineGaleriaFoto(ctx, id) {
  const foto = ctx.world.get("galeria_fotos", id);
  const galeria = foto ? ctx.world.get("galerias", foto.galeria_id) : null;
  if (!galeria || !sameId(galeria.tenant_id, tenantOf(ctx))) notFound("Foto não encontrada.");
  return foto;
}

function uploadGalleryPhotos(ctx) {
  const galeria = mine(ctx, "galerias", ctx.params.id, "Galeria não encontrada.");
  const key = ctx.headers["x-idempotency-key"];
  const remembered = key ? ctx.world.idempotent.get(`${tenantOf(ctx)}:${key}`) : undefined;
  // A retried post with the key of one already taken gets the first answer, not a second photo.
  if (remembered) return remembered;
  const parts = ctx.form ?? [];
  const files = parts.filter((p) => p.name === "photos" && p.filename !== undefined);
  if (files.length === 0) fail(400, "Nenhuma foto enviada.");
  const keepOriginal = parts.some((p) => p.name === "original_sem_processamento" && p.value === "1");
  const photos = files.map((file) => {
    const foto = ctx.world.add("galeria_fotos", { galeria_id: galeria.id, nome_original: file.filename, tamanho_bytes: file.size });
    created(ctx, "gallery", galeria.id, file.filename);
    const objectKey = `galerias/${galeria.id}/${foto.id}-${safeName(file.filename)}`;
    const bytes = ctx.world.discardUploads ? new Uint8Array(0) : file.bytes;
    ctx.world.objects.set(objectKey, { bytes, type: file.type || "application/octet-stream" });
    Object.assign(foto, {
      nome_arquivo: safeName(file.filename).toLowerCase(),
      url_original: objectPath(objectKey),
      url_medium: objectPath(objectKey),
      url_thumbnail: objectPath(objectKey),
    });
    const { galeria_id: _g, ...view } = foto;
    return keepOriginal ? { ...view, original_processamento: { copia_crua: true, redimensionado: false } } : view;
  });
  const answer = { photos };
  if (key) ctx.world.idempotent.set(`${tenantOf(ctx)}:${key}`, answer);
  return answer;
}

function indexFaces(ctx) {
  const foto = mineGaleriaFoto(ctx, ctx.params.id);
  // A stand-in for recognition: a steady number of faces per photo.
  const count = (Number(foto.id) % 3) + 1;
  const faces = Array.from({ length: count }, (_, i) => ({
    face_id: `face-${foto.id}-${i + 1}`,
    confidence: 99.1,
    bounding_box: { left: 0.1 + i * 0.25, top: 0.2, width: 0.2, height: 0.3 },
  }));
  foto.face_count = ctx.body?.replaceExisting || !foto.face_count ? count : foto.face_count;
  return { success: true, facesIndexed: count, faces };
}

function presign(ctx, kind, target, variants) {
  const filename = String(field(ctx, "filename"));
  const uploadId = String(field(ctx, "client_upload_id"));
  const type = ctx.body.contentType || "image/jpeg";
  const urls = {};
  const s3Keys = {};
  for (const variant of variants) {
    const key = `${kind}/${target}/${safeName(uploadId)}/${variant}-${safeName(filename)}`;
    const signature = ctx.world.unique("sig");
    ctx.world.presigned.set(key, { signature, type });
    const path = key.split("/").map(encodeURIComponent).join("/");
    urls[variant] = `${ctx.bases.storage}/${BUCKET}/${path}?X-Amz-Expires=900&X-Amz-Signature=${signature}`;
    s3Keys[variant] = key;
  }
  return { urls, s3Keys };
}

/** The stored object of a confirmed key, or the API's refusal. */
function stored(ctx, s3Keys, variant) {
  const key = s3Keys?.[variant];
  const object = typeof key === "string" ? ctx.world.objects.get(key) : undefined;
  if (!object) fail(400, `Arquivo ${variant} não encontrado no armazenamento.`);
  return { key, object };
}

/**
 * The photo that a confirmation adds to its selection or delivery, made by fields() from the
 * stored original; a repeated confirmation of one client_upload_id answers the photo made first.
 */
function confirmUpload(ctx, collection, parentKey, parentId, fields) {
  const idKey = keyOf(collection);
  const uploadId = String(field(ctx, "client_upload_id"));
  const again = ctx.world.all(collection).find((f) => sameId(f[parentKey], parentId) && f.client_upload_id === uploadId);
  if (again) return { success: true, [idKey]: again[idKey] };
  const original = stored(ctx, ctx.body.s3Keys, "original");
  const file = {
    name: String(field(ctx, "filename")),
    original: objectPath(original.key),
    thumbnail: objectPath(ctx.body.s3Keys.thumbnail ?? original.key),
    size: original.object.size ?? original.object.bytes.length,
  };
  const foto = ctx.world.add(collection, { [parentKey]: parentId, ...fields(file), client_upload_id: uploadId });
  created(ctx, collection, parentId, file.name);
  return json(201, { success: true, [idKey]: foto[idKey] });
}

export const uploadRoutes = [
  route("POST", "/api/galleries/:id/photos", uploadGalleryPhotos),
  route("POST", "/api/photos/:id/index-faces", indexFaces),
  route("POST", "/api/galerias-admin/fotos/:id/preservar-vinculos", (ctx) => {
    const nova = mineGaleriaFoto(ctx, ctx.params.id);
    const antigas = ctx.body?.fotos_antigas_ids;
    if (!Array.isArray(antigas) || antigas.length === 0) fail(400, "O campo fotos_antigas_ids é obrigatório.");
    const ids = new Set(antigas.map((id) => String(mineGaleriaFoto(ctx, id).id)));
    let moved = 0;
    for (const link of ctx.world.all("pedido_fotos")) {
      if (ids.has(String(link.galeria_foto_id))) {
        link.galeria_foto_id = nova.id;
        moved += 1;
      }
    }
    return { success: true, vinculos_preservados: moved };
  }),
  route("DELETE", "/api/galerias-admin/fotos/:id", (ctx) => {
    const foto = mineGaleriaFoto(ctx, ctx.params.id);
    ctx.world.remove("galeria_fotos", (f) => f === foto);
    return { success: true };
  }),
  route("DELETE", "/api/photos/:id", (ctx) => {
    const foto = mineGaleriaFoto(ctx, ctx.params.id);
    ctx.world.remove("galeria_fotos", (f) => f === foto);
    return { success: true };
  }),

  route("POST", "/api/admin/estudio/selecoes/:id/presigned-urls", (ctx) =>
    presign(ctx, "selecoes", mineSelecao(ctx).id, ["original", "medium", "thumbnail"])),
  route("POST", "/api/admin/estudio/selecoes/:id/confirm-s3", (ctx) =>
    confirmUpload(ctx, "selecao_fotos", "selecao_id", mineSelecao(ctx).id, (file) => ({
      nome_arquivo: file.name,
      url_original: file.original,
      url_thumbnail: file.thumbnail,
      tamanho_bytes: file.size,
      largura: ctx.body.metadata?.width ?? null,
      altura: ctx.body.metadata?.height ?? null,
    }))),
  route("POST", "/api/admin/estudio/entregas/:id/presigned-urls", (ctx) =>
    presign(ctx, "entregas", mineEntrega(ctx).Id, ["original", "thumbnail"])),
  route("POST", "/api/admin/estudio/entregas/:id/confirm-s3", (ctx) =>
    confirmUpload(ctx, "entrega_fotos", "entrega_id", mineEntrega(ctx).Id, (file) => ({
      NomeArquivo: file.name,
      UrlArquivo: file.original,
      UrlThumbnail: file.thumbnail,
      TamanhoBytes: file.size,
      selecao_foto_id: ctx.body.selecao_foto_id ?? null,
    }))),
];
