// The three senders that the upload workers call with a claimed row, its file and the row's abort
// signal. Every attempt of a photo carries the row's client_upload_id (as the idempotency key of a
// gallery post, and in the presign and confirmation of variants), so a retry or a second window
// that takes the row over after a crash never creates the photo twice. Senders never throw: they
// end every item through the hooks.

import { LocalFile } from "../platform";
import { isAbortError } from "../shell";
import type { UploadApi } from "./api";
import { jpegName } from "./orientation";
import { makeEntregaVariants, makeSelecaoVariants, prepareGalleryUpload, type ImageBackend } from "./prepare";
import type { QueueChanges, QueueRow } from "./queueStore";
import { uploadVariants, withRetry, type Presigned, type PutPresigned, type RetryDeps, type Variant } from "./retry";

export type SenderHooks = {
  /** A write to the item's row (fenced by the claim in the provider). */
  update(changes: QueueChanges): Promise<unknown> | void;
  done(result: { finalSize: number; resized: boolean }): Promise<unknown> | void;
  failed(message: string): Promise<unknown> | void;
  aborted(): Promise<unknown> | void;
  /**
   * The item is prepared and its bytes are about to go: resolves once it may send them. The
   * worker prepares its next item meanwhile, so the link does not idle between two photos.
   */
  transfer?(): Promise<void>;
  /**
   * The item's bytes are out and the server's answer is in (or the transfer failed): the item
   * still writes its outcome, but the next one may send meanwhile.
   */
  transferred?(): void;
};

export type SenderDeps = {
  api: Pick<
    UploadApi,
    | "uploadGalleryPhotos"
    | "indexFaces"
    | "preservarVinculos"
    | "deletePhotoByProvider"
    | "selecaoPresignedUrls"
    | "confirmSelecaoS3"
    | "entregaPresignedUrls"
    | "confirmEntregaS3"
  >;
  putPresigned: PutPresigned;
  notify(message: string, kind: "error"): void;
  /** The run's preparation limit; a cancelled item leaves its line at once. */
  prepareLimit?: <T>(fn: () => Promise<T>, signal?: AbortSignal) => Promise<T>;
  images?: ImageBackend;
  retry?: RetryDeps;
  log?: (...args: unknown[]) => void;
};

type Photo = { id: number; storage_provider?: string | null };

async function finish(signal: AbortSignal, hooks: SenderHooks, run: () => Promise<void>): Promise<void> {
  try {
    await run();
  } catch (error) {
    if (isAbortError(error) || signal.aborted) {
      await hooks.aborted();
      return;
    }
    const message = error instanceof Error && error.message ? error.message : "Erro no envio";
    await hooks.failed(message);
  }
}

const aborted = (signal: AbortSignal) => {
  if (signal.aborted) throw Object.assign(new Error("Envio cancelado"), { aborted: true });
};

export function createSenders(deps: SenderDeps) {
  const limit = deps.prepareLimit ?? (<T,>(fn: () => Promise<T>, _signal?: AbortSignal) => fn());
  const log = deps.log ?? console.warn;
  const retrying = (hooks: SenderHooks) => (n: number) => void hooks.update({ retrying: n });

  async function sendGalleryItem(item: QueueRow, file: File | LocalFile, signal: AbortSignal, hooks: SenderHooks): Promise<void> {
    await finish(signal, hooks, async () => {
      const keepOriginal = item.meta?.originalSemProcessamento === true;
      await hooks.update({ status: "resizing" });
      const prepared = keepOriginal
        ? { file, resized: false, finalSize: file.size }
        : await limit(() => prepareGalleryUpload(file, deps.images), signal);
      aborted(signal);
      await hooks.transfer?.();
      aborted(signal);
      await hooks.update({ status: "uploading", finalSize: prepared.finalSize, resized: prepared.resized });
      const upload = prepared.file instanceof File || prepared.file instanceof LocalFile ? prepared.file : { blob: prepared.file, name: file.name };
      const answer = await withRetry(
        () => deps.api.uploadGalleryPhotos(item.targetId, [upload], { signal, idempotencyKey: item.clientUploadId, keepOriginal }),
        retrying(hooks),
        signal,
        deps.retry,
      ).finally(() => hooks.transferred?.());
      const photos = (answer?.photos ?? []) as Photo[] & { original_processamento?: unknown }[];
      if (keepOriginal) {
        const report = (photos[0] as { original_processamento?: { copia_crua?: unknown; redimensionado?: unknown } } | undefined)
          ?.original_processamento;
        if (!report) {
          deps.notify(
            `O servidor não confirmou o envio sem processamento de ${item.name}. Provável versão antiga no ar: o original pode ter sido reprocessado.`,
            "error",
          );
        } else if (report.copia_crua === false) {
          const resized = report.redimensionado === true ? " e ainda o redimensionou" : "";
          deps.notify(`${item.name}: o servidor REPROCESSOU o original${resized}, mesmo com o envio sem processamento ligado.`, "error");
        }
      }
      const replace = (item.meta?.replaceFotos ?? []) as Photo[];
      if (replace.length > 0) await replacePhotos(item, photos[0]?.id, replace);
      await hooks.done({ finalSize: prepared.finalSize, resized: prepared.resized });
      for (const photo of photos) {
        if (photo?.id == null) continue;
        deps.api.indexFaces(photo.id).catch((error: unknown) => log("[upload] index-faces falhou:", error));
      }
    });
  }

  async function replacePhotos(item: QueueRow, newId: number | undefined, old: Photo[]): Promise<void> {
    const kept = () =>
      deps.notify(`A nova versão de ${item.name} foi enviada, mas a antiga foi mantida para proteger os vínculos dos formandos.`, "error");
    if (newId == null) {
      log("[upload] resposta do envio não informou a nova foto; antigas preservadas");
      kept();
      return;
    }
    try {
      await deps.api.preservarVinculos(newId, old.map((p) => p.id));
    } catch (error) {
      log("[upload] preservar vínculos da foto substituída falhou:", error);
      kept();
      return;
    }
    for (const photo of old) {
      await deps.api.deletePhotoByProvider(photo).catch((error: unknown) => log("[upload] excluir foto substituída falhou:", error));
    }
  }

  // The selection and delivery senders: variants made under the preparation limit, then the
  // presign, puts and confirmation of uploadVariants, all carrying the row's client_upload_id.
  async function sendVariants<V extends { original: Blob }>(
    file: File,
    signal: AbortSignal,
    hooks: SenderHooks,
    make: () => Promise<V>,
    plan: (v: V, filename: string) => {
      presign: () => Promise<Presigned>;
      variants: Variant[];
      confirm: (s3Keys: Presigned["s3Keys"]) => Promise<unknown>;
    },
  ): Promise<void> {
    await finish(signal, hooks, async () => {
      await hooks.update({ status: "resizing" });
      const v = await limit(make, signal);
      const filename = jpegName(file.name);
      aborted(signal);
      await hooks.transfer?.();
      aborted(signal);
      const resized = v.original !== file;
      await hooks.update({ status: "uploading", finalSize: v.original.size, resized });
      const { presign, variants, confirm } = plan(v, filename);
      await uploadVariants(presign, variants, confirm, deps.putPresigned, retrying(hooks), signal, deps.retry).finally(() =>
        hooks.transferred?.(),
      );
      await hooks.done({ finalSize: v.original.size, resized });
    });
  }

  const presignRequest = (item: QueueRow, filename: string) => ({ filename, contentType: "image/jpeg", client_upload_id: item.clientUploadId });

  const sendSelecaoItem = (item: QueueRow, file: File, signal: AbortSignal, hooks: SenderHooks) =>
    sendVariants(file, signal, hooks, () => makeSelecaoVariants(file, deps.images), (v, filename) => ({
      presign: () => deps.api.selecaoPresignedUrls(item.targetId, presignRequest(item, filename), signal),
      variants: [
        { key: "original", blob: v.original },
        { key: "medium", blob: v.medium },
        { key: "thumbnail", blob: v.thumb },
      ],
      confirm: (s3Keys) =>
        deps.api.confirmSelecaoS3(
          item.targetId,
          { s3Keys, filename, metadata: { width: v.width, height: v.height }, client_upload_id: item.clientUploadId },
          signal,
        ),
    }));

  const sendEntregaItem = (item: QueueRow, file: File, signal: AbortSignal, hooks: SenderHooks) =>
    sendVariants(file, signal, hooks, () => makeEntregaVariants(file, deps.images), (v, filename) => ({
      presign: () => deps.api.entregaPresignedUrls(item.targetId, presignRequest(item, filename), signal),
      variants: [
        { key: "original", blob: v.original },
        { key: "thumbnail", blob: v.thumb },
      ],
      confirm: (s3Keys) =>
        deps.api.confirmEntregaS3(
          item.targetId,
          { s3Keys, filename, client_upload_id: item.clientUploadId, selecao_foto_id: item.meta?.selecaoFotoId ?? null },
          signal,
        ),
    }));

  return { sendGalleryItem, sendSelecaoItem, sendEntregaItem };
}
