// The production line's previews: each photo rendered at 1600 px (and once unedited, for the
// comparison), two at a time so both rendering workers stay busy. The automatic analysis of a photo
// is kept from its first preview so the full-size render agrees with what was reviewed.

import type { AdjustmentsInput, ImageAnalysis } from "../imaging";
import type { RenderPool } from "./renderPool";
import type { EsteiraFoto } from "./state";

export type PreviewStatus = "pendente" | "processando" | "ok" | "erro";
export type Preview = { status: PreviewStatus; beforeUrl?: string; afterUrl?: string; error?: string };

export const PREVIEW_EDGE = 1600;
export const PREVIEW_QUALITY = 0.85;
const RUNNERS = 2;

export type PreviewPipeline = {
  get(id: number): Preview | undefined;
  processOne(photo: EsteiraFoto, adj: AdjustmentsInput, onUpdate: (id: number, preview: Preview) => void): Promise<void>;
  processAll(
    photos: readonly EsteiraFoto[],
    adjustmentsOf: (photo: EsteiraFoto) => AdjustmentsInput,
    onUpdate: (id: number, preview: Preview) => void,
    onProgress: (done: number, total: number) => void,
  ): Promise<void>;
  renderAlta(photo: EsteiraFoto, adj: AdjustmentsInput, quality: number): Promise<Blob>;
  cancel(): void;
  invalidate(id: number): void;
  dispose(): void;
};

export type PipelineDeps = {
  pool: RenderPool;
  loadSource(photo: EsteiraFoto): Promise<Blob>;
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
};

const messageOf = (e: unknown) => (e instanceof Error && e.message ? e.message : "");

export function createPreviewPipeline(deps: PipelineDeps): PreviewPipeline {
  const previews = new Map<number, Preview>();
  const analyses = new Map<number, ImageAnalysis | null>();
  // Bumped by every cancel: a result of work started before the cancel is dropped, while work
  // started after it (a retry of one photo) is kept.
  let generation = 0;

  const set = (id: number, preview: Preview, onUpdate: (id: number, p: Preview) => void) => {
    previews.set(id, preview);
    onUpdate(id, preview);
  };
  const revoke = (preview: Preview | undefined) => {
    if (preview?.beforeUrl) deps.revokeObjectURL(preview.beforeUrl);
    if (preview?.afterUrl) deps.revokeObjectURL(preview.afterUrl);
  };

  async function processOne(photo: EsteiraFoto, adj: AdjustmentsInput, onUpdate: (id: number, p: Preview) => void) {
    const id = photo.selecaoFotoId;
    const started = generation;
    const start = previews.get(id);
    set(id, { ...start, status: "processando" }, onUpdate);
    try {
      const blob = await deps.loadSource(photo);
      const result = await deps.pool.run({
        blob, adj, auto: analyses.get(id) ?? null, maxEdge: PREVIEW_EDGE, quality: PREVIEW_QUALITY, wantBefore: !start?.beforeUrl,
      });
      if (started !== generation) return;
      analyses.set(id, result.auto);
      const now = previews.get(id);
      if (now?.afterUrl) deps.revokeObjectURL(now.afterUrl);
      const beforeUrl = now?.beforeUrl ?? (result.before ? deps.createObjectURL(result.before) : undefined);
      const next: Preview = { status: "ok", afterUrl: deps.createObjectURL(result.after) };
      if (beforeUrl) next.beforeUrl = beforeUrl;
      set(id, next, onUpdate);
    } catch (e) {
      if (started !== generation) return;
      const now = previews.get(id);
      const next: Preview = { status: "erro", error: messageOf(e) || "Falha ao processar." };
      if (now?.beforeUrl) next.beforeUrl = now.beforeUrl;
      set(id, next, onUpdate);
    }
  }

  function cancel() {
    generation++;
    deps.pool.cancelAll();
    for (const [id, preview] of previews) if (preview.status === "processando") previews.set(id, { ...preview, status: "pendente" });
  }

  return {
    get: (id) => previews.get(id),
    processOne,
    async processAll(photos, adjustmentsOf, onUpdate, onProgress) {
      const run = generation;
      const todo = photos.filter((p) => previews.get(p.selecaoFotoId)?.status !== "ok");
      const already = photos.length - todo.length;
      let finished = 0;
      onProgress(already, photos.length);
      let next = 0;
      const runner = async () => {
        while (run === generation && next < todo.length) {
          const photo = todo[next++]!;
          await processOne(photo, adjustmentsOf(photo), onUpdate);
          finished++;
          if (run === generation) onProgress(already + finished, photos.length);
        }
      };
      await Promise.all(Array.from({ length: RUNNERS }, runner));
    },
    async renderAlta(photo, adj, quality) {
      const blob = await deps.loadSource(photo);
      const result = await deps.pool.run({
        blob, adj, auto: analyses.get(photo.selecaoFotoId) ?? null, maxEdge: 0, quality, wantBefore: false,
      });
      return result.after;
    },
    cancel,
    invalidate(id) {
      revoke(previews.get(id));
      previews.delete(id);
      analyses.delete(id);
    },
    dispose() {
      cancel();
      for (const preview of previews.values()) revoke(preview);
      previews.clear();
      analyses.clear();
    },
  };
}
