import type { EditResult } from "../imaging";
import { createPreviewPipeline, type Preview } from "./previewPipeline";
import type { RenderJob, RenderPool } from "./renderPool";
import type { EsteiraFoto } from "./state";

const foto = (id: number): EsteiraFoto => ({
  selecaoFotoId: id, nomeArquivo: `${id}.jpg`, urlThumbnail: null, urlOriginal: null, fonte: { tipo: "jpeg-local", localPath: `/f/${id}.jpg` }, adj: null, decisao: "editar",
});

const sources = new WeakMap<Blob, number>();
const sourceOf = (id: number) => {
  const blob = new Blob([String(id)]);
  sources.set(blob, id);
  return blob;
};

function setup(fail: (id: number) => string | null = () => null) {
  const jobs: RenderJob[] = [];
  let url = 0;
  const revoked: string[] = [];
  let inFlight = 0;
  let peak = 0;
  const pool: RenderPool = {
    async run(job) {
      jobs.push(job);
      inFlight++;
      peak = Math.max(peak, inFlight);
      await new Promise((r) => setTimeout(r, 1));
      inFlight--;
      const id = sources.get(job.blob)!;
      const error = fail(id);
      if (error !== null) throw new Error(error);
      const result: EditResult = { id, after: new Blob(["after"]), auto: { id } as never, width: 1, height: 1 };
      if (job.wantBefore) result.before = new Blob(["before"]);
      return result;
    },
    cancelAll: vi.fn(),
  };
  const pipeline = createPreviewPipeline({
    pool,
    loadSource: async (p) => sourceOf(p.selecaoFotoId),
    createObjectURL: () => `blob:${++url}`,
    revokeObjectURL: (u) => void revoked.push(u),
  });
  return { pipeline, jobs, revoked, peak: () => peak, pool };
}

describe("the preview pipeline", () => {
  it("previews every photo two at a time, keeps the first unedited preview and the analysis", async () => {
    const { pipeline, jobs, peak } = setup();
    const progress: string[] = [];
    const photos = [foto(1), foto(2), foto(3)];
    await pipeline.processAll(photos, () => ({}), () => {}, (d, t) => progress.push(`${d}/${t}`));
    expect(progress).toEqual(["0/3", "1/3", "2/3", "3/3"]);
    expect(peak()).toBe(2);
    expect(jobs.every((j) => j.maxEdge === 1600 && j.quality === 0.85 && j.wantBefore && j.auto === null)).toBe(true);

    // A second preview reuses the analysis and the unedited image, and frees the old edited one.
    const before = pipeline.get(1)!.beforeUrl;
    await pipeline.processOne(foto(1), { contrast: 10 }, () => {});
    expect(jobs.at(-1)).toMatchObject({ wantBefore: false, auto: { id: 1 } });
    expect(pipeline.get(1)).toMatchObject({ status: "ok", beforeUrl: before });
    // Photos already previewed are skipped.
    const more: string[] = [];
    await pipeline.processAll(photos, () => ({}), () => {}, (d, t) => more.push(`${d}/${t}`));
    expect(more).toEqual(["3/3"]);
  });

  it("marks a failed photo with its message and renders full size with the kept analysis", async () => {
    const { pipeline, jobs } = setup((id) => (id === 2 ? "" : null));
    const seen: Array<[number, Preview]> = [];
    await pipeline.processAll([foto(1), foto(2)], () => ({}), (id, p) => seen.push([id, p]), () => {});
    expect(pipeline.get(2)).toEqual({ status: "erro", error: "Falha ao processar." });
    await pipeline.renderAlta(foto(1), {}, 0.95);
    expect(jobs.at(-1)).toMatchObject({ maxEdge: 0, quality: 0.95, auto: { id: 1 }, wantBefore: false });
  });

  it("drops results that arrive after a cancel and frees everything on dispose", async () => {
    const { pipeline, revoked, pool } = setup();
    const run = pipeline.processAll([foto(1), foto(2), foto(3)], () => ({}), () => {}, () => {});
    pipeline.cancel();
    await run;
    expect(pool.cancelAll).toHaveBeenCalled();
    expect(pipeline.get(3)).toBeUndefined();
    expect([pipeline.get(1)?.status, pipeline.get(2)?.status]).toEqual(["pendente", "pendente"]);
    await pipeline.processOne(foto(1), {}, () => {});
    const { beforeUrl, afterUrl } = pipeline.get(1)!;
    pipeline.dispose();
    expect(revoked).toEqual(expect.arrayContaining([beforeUrl, afterUrl]));
    expect(pipeline.get(1)).toBeUndefined();
  });
});
