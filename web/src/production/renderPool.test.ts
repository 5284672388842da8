import type { EditJob, EditReply, EditWorkerHandle } from "../imaging";
import { createRenderPool } from "./renderPool";

// A worker that holds each job until the test answers it.
function fakeWorkers() {
  const workers: Array<{ jobs: EditJob[]; terminated: boolean; reply(r?: Partial<EditReply>): void; crash(message?: string): void }> = [];
  const factory = (): EditWorkerHandle => {
    const target = new EventTarget();
    const w = {
      jobs: [] as EditJob[],
      terminated: false,
      reply(r: Partial<EditReply> = {}) {
        const job = w.jobs.shift()!;
        const data = { ok: true, result: { id: job.id, after: new Blob([String(job.id)]), auto: null, width: 1, height: 1 }, ...r };
        target.dispatchEvent(new MessageEvent("message", { data }));
      },
      crash(message = "") {
        target.dispatchEvent(Object.assign(new Event("error"), { message }));
      },
    };
    workers.push(w);
    return {
      postMessage: (job) => void w.jobs.push(job),
      addEventListener: (t, l) => target.addEventListener(t, l as EventListener),
      removeEventListener: (t, l) => target.removeEventListener(t, l as EventListener),
      terminate: () => void (w.terminated = true),
    } as EditWorkerHandle & EventTarget;
  };
  return { workers, factory };
}

const job = { blob: new Blob(["x"]), adj: {}, quality: 0.85, maxEdge: 1600, wantBefore: false };
const text = async (p: Promise<{ id: unknown }>) => String((await p).id);

describe("the rendering pool", () => {
  it("runs at most two workers, one job each, and reuses the idle one", async () => {
    const { workers, factory } = fakeWorkers();
    const pool = createRenderPool({ createWorker: factory, renderOnPage: async () => ({ ok: false, id: 0, error: "unused" }) });
    const runs = [pool.run(job), pool.run(job), pool.run(job)];
    expect(workers.map((w) => w.jobs.length)).toEqual([1, 1]);
    workers[1]!.reply();
    expect(await text(runs[1]!)).toBe("2");
    expect(workers[1]!.jobs.map((j) => j.id)).toEqual([3]);
    workers[0]!.reply();
    workers[1]!.reply();
    expect(await Promise.all([text(runs[0]!), text(runs[2]!)])).toEqual(["1", "3"]);
  });

  it("fails a crashed worker's job, replaces the worker, and rejects a reply's error", async () => {
    const { workers, factory } = fakeWorkers();
    const pool = createRenderPool({ createWorker: factory, renderOnPage: async () => ({ ok: false, id: 0, error: "unused" }) });
    const first = pool.run(job);
    workers[0]!.crash();
    await expect(first).rejects.toThrow("Falha no processamento.");
    expect(workers[0]!.terminated).toBe(true);
    const second = pool.run(job);
    workers[1]!.reply({ ok: false, error: "Falha ao codificar o JPEG." } as Partial<EditReply>);
    await expect(second).rejects.toThrow("Falha ao codificar o JPEG.");
  });

  it("cancels waiting and running jobs and ends every worker, idle ones too", async () => {
    const { workers, factory } = fakeWorkers();
    const pool = createRenderPool({ createWorker: factory, renderOnPage: async () => ({ ok: false, id: 0, error: "unused" }) });
    const done = pool.run(job);
    workers[0]!.reply();
    await done;
    const runs = [pool.run(job), pool.run(job), pool.run(job)];
    pool.cancelAll();
    for (const run of runs) await expect(run).rejects.toThrow("Processamento cancelado.");
    expect(workers.every((w) => w.terminated)).toBe(true);
    const later = pool.run(job);
    expect(workers).toHaveLength(3);
    workers[2]!.reply();
    await expect(later).resolves.toBeTruthy();
  });

  it("renders on the page one job at a time in order when there are no workers", async () => {
    const order: string[] = [];
    const pool = createRenderPool({
      createWorker: null,
      renderOnPage: async (j) => {
        order.push(`start ${String(j.id)}`);
        await new Promise((r) => setTimeout(r, 1));
        order.push(`end ${String(j.id)}`);
        return { ok: true, result: { id: j.id, after: new Blob([String(j.id)]), auto: null, width: 1, height: 1 } };
      },
    });
    expect(await Promise.all([text(pool.run(job)), text(pool.run(job))])).toEqual(["1", "2"]);
    expect(order).toEqual(["start 1", "end 1", "start 2", "end 2"]);
  });
});
