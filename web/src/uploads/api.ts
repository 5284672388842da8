// The calls through which photos reach the business's API and leave it again: the gallery photo
// post, face indexing, carrying a replaced photo's links over, deleting a photo, and the presign
// and confirmation calls of selection and delivery uploads. None of them retries, caches or shows
// anything: the request layer's ApiError goes to the caller unchanged, and the retries of an upload
// belong to its sender. The presigned addresses themselves are PUT by putPresigned, not here.

import { LocalFile, MultipartForm } from "../platform";
import type { RequestLayer } from "../shell";

/** What these calls need of the window's request layer. */
export type UploadApiDeps = Pick<RequestLayer, "apiRequest">;

import type { Id } from "../lib/types";

export type { Id };

/** A file for the gallery post: a File carries its own name, any other Blob is given one. */
export type UploadFile = File | LocalFile | { blob: Blob; name: string };

export type UploadedPhoto = {
  id: number;
  original_processamento?: { copia_crua?: unknown; redimensionado?: unknown };
  [key: string]: unknown;
};

export type GalleryUploadAnswer = { photos: UploadedPhoto[] };

export type UploadGalleryPhotosOptions = {
  signal?: AbortSignal;
  idempotencyKey?: string;
  keepOriginal?: boolean;
};

export type IndexFacesAnswer = { success: boolean; facesIndexed: number; faces: unknown[] };

export type PresignRequest = { filename: string; contentType?: string; client_upload_id: string };

/** Opaque to the page: handed back to the confirmation as it came. */
export type S3Keys = Record<string, string>;

export type SelecaoPresignedUrls = { urls: { original: string; medium: string; thumbnail: string }; s3Keys: S3Keys };
export type EntregaPresignedUrls = { urls: { original: string; thumbnail: string }; s3Keys: S3Keys };

export type ConfirmSelecaoS3 = {
  s3Keys: S3Keys;
  filename: string;
  metadata: { width: number; height: number };
  client_upload_id: string;
};

export type ConfirmEntregaS3 = {
  s3Keys: S3Keys;
  filename: string;
  client_upload_id: string;
  selecao_foto_id?: Id | null;
};

/** A gallery photo as far as deletion cares. */
export type DeletablePhoto = { id: Id; storage_provider?: string | null };

// The gallery post carries whole batches of full-size photos on slow links.
export const GALLERY_UPLOAD_TIMEOUT_MS = 15 * 60_000;

// Ids can come from window parameters: each one stays a single path segment.
const seg = (id: Id) => encodeURIComponent(String(id));

const STUDIO = "/api/admin/estudio";

export function createUploadApi({ apiRequest }: UploadApiDeps) {
  const uploadGalleryPhotos = (galleryId: Id, files: readonly UploadFile[], options: UploadGalleryPhotosOptions = {}) => {
    const form = files.some((f) => f instanceof LocalFile) ? new MultipartForm() : new FormData();
    // The server reads the flag before the files, so it goes first.
    if (options.keepOriginal) form.append("original_sem_processamento", "1");
    for (const file of files) {
      if (file instanceof LocalFile) (form as MultipartForm).append("photos", file);
      else if (file instanceof File) form.append("photos", file, file.name);
      else form.append("photos", file.blob, file.name);
    }
    return apiRequest<GalleryUploadAnswer>(`/api/galleries/${seg(galleryId)}/photos`, {
      method: "POST",
      formData: form,
      timeoutMs: GALLERY_UPLOAD_TIMEOUT_MS,
      ...(options.signal ? { signal: options.signal } : {}),
      ...(options.idempotencyKey ? { headers: { "X-Idempotency-Key": options.idempotencyKey } } : {}),
    });
  };

  const indexFaces = (photoId: Id, replaceExisting = false, signal?: AbortSignal) =>
    apiRequest<IndexFacesAnswer>(`/api/photos/${seg(photoId)}/index-faces`, {
      method: "POST",
      body: replaceExisting ? { replaceExisting: true } : {},
      ...(signal ? { signal } : {}),
    });

  const preservarVinculos = async (photoId: Id, fotosAntigasIds: readonly Id[], signal?: AbortSignal) => {
    await apiRequest(`/api/galerias-admin/fotos/${seg(photoId)}/preservar-vinculos`, {
      method: "POST",
      body: { fotos_antigas_ids: fotosAntigasIds },
      ...(signal ? { signal } : {}),
    });
  };

  const deleteGaleriaFoto = async (photoId: Id, signal?: AbortSignal) => {
    await apiRequest(`/api/galerias-admin/fotos/${seg(photoId)}`, { method: "DELETE", ...(signal ? { signal } : {}) });
  };

  const deletePhotoS3 = async (photoId: Id, signal?: AbortSignal) => {
    await apiRequest(`/api/photos/${seg(photoId)}`, { method: "DELETE", ...(signal ? { signal } : {}) });
  };

  const deletePhotoByProvider = (photo: DeletablePhoto, fallback?: string | null, signal?: AbortSignal) => {
    const provider = (photo.storage_provider || fallback || "local").toLowerCase();
    return provider === "s3" ? deletePhotoS3(photo.id, signal) : deleteGaleriaFoto(photo.id, signal);
  };

  const presign = <T>(kind: "selecoes" | "entregas", id: Id, request: PresignRequest, signal?: AbortSignal) =>
    apiRequest<T>(`${STUDIO}/${kind}/${seg(id)}/presigned-urls`, {
      method: "POST",
      body: {
        filename: request.filename,
        contentType: request.contentType || "image/jpeg",
        client_upload_id: request.client_upload_id,
      },
      ...(signal ? { signal } : {}),
    });

  const selecaoPresignedUrls = (selecaoId: Id, request: PresignRequest, signal?: AbortSignal) =>
    presign<SelecaoPresignedUrls>("selecoes", selecaoId, request, signal);

  const entregaPresignedUrls = (entregaId: Id, request: PresignRequest, signal?: AbortSignal) =>
    presign<EntregaPresignedUrls>("entregas", entregaId, request, signal);

  const confirmSelecaoS3 = async (selecaoId: Id, confirm: ConfirmSelecaoS3, signal?: AbortSignal) => {
    await apiRequest(`${STUDIO}/selecoes/${seg(selecaoId)}/confirm-s3`, {
      method: "POST",
      body: {
        s3Keys: confirm.s3Keys,
        filename: confirm.filename,
        metadata: { width: confirm.metadata.width, height: confirm.metadata.height },
        client_upload_id: confirm.client_upload_id,
      },
      ...(signal ? { signal } : {}),
    });
  };

  const confirmEntregaS3 = async (entregaId: Id, confirm: ConfirmEntregaS3, signal?: AbortSignal) => {
    await apiRequest(`${STUDIO}/entregas/${seg(entregaId)}/confirm-s3`, {
      method: "POST",
      body: {
        s3Keys: confirm.s3Keys,
        filename: confirm.filename,
        client_upload_id: confirm.client_upload_id,
        // A delivery file not taken from a selection carries no key at all, not a null.
        ...(confirm.selecao_foto_id != null ? { selecao_foto_id: confirm.selecao_foto_id } : {}),
      },
      ...(signal ? { signal } : {}),
    });
  };

  return {
    uploadGalleryPhotos,
    indexFaces,
    preservarVinculos,
    deleteGaleriaFoto,
    deletePhotoS3,
    deletePhotoByProvider,
    selecaoPresignedUrls,
    confirmSelecaoS3,
    entregaPresignedUrls,
    confirmEntregaS3,
  };
}

export type UploadApi = ReturnType<typeof createUploadApi>;
