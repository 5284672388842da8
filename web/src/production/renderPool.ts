// The page's rendering workers: at most two, each given one job at a time; without workers or
// offscreen canvases every job runs on the page, one after another. Cancelling ends every worker,
// idle ones too, so nothing keeps a full-size image alive after the user gave up.

import type { EditJob, EditReply, EditResult, EditWorkerFactory, EditWorkerHandle } from "../imaging";

export type RenderJob = Omit<EditJob, "id">;

export type RenderPool = {
  run(job: RenderJob): Promise<EditResult>;
  cancelAll(): void;
};

export const CANCELLED = "Processamento cancelado.";
const WORKER_FAILED = "Falha no processamento.";
export const MAX_RENDER_WORKERS = 2;

type Pending = { id: number; job: EditJob; resolve: (r: EditResult) => void; reject: (e: Error) => void };
type Slot = { worker: EditWorkerHandle; busy: Pending | null; detach: () => void };

export function createRenderPool(options: {
  /** Null when the page has no workers or no offscreen canvases. */
  createWorker: EditWorkerFactory | null;
  /** The same render on the page. */
  renderOnPage: (job: EditJob) => Promise<EditReply>;
  maxWorkers?: number;
}): RenderPool {
  const { createWorker, renderOnPage, maxWorkers = MAX_RENDER_WORKERS } = options;
  let seq = 0;
  let queue: Pending[] = [];
  let slots: Slot[] = [];
  let generation = 0;

  const settle = (pending: Pending, reply: EditReply) => {
    if (reply.ok) pending.resolve(reply.result);
    else pending.reject(new Error(reply.error));
  };

  // Page rendering: one job at a time, each after yielding once to the event loop.
  let pageChain: Promise<void> = Promise.resolve();
  const runOnPage = (pending: Pending) => {
    const started = generation;
    pageChain = pageChain.then(async () => {
      await new Promise((r) => setTimeout(r, 0));
      if (started !== generation) return;
      const reply = await renderOnPage(pending.job);
      if (started === generation) settle(pending, reply);
    });
  };

  const drop = (slot: Slot) => {
    slot.detach();
    slot.worker.terminate();
    slots = slots.filter((s) => s !== slot);
  };

  const startWorker = (factory: EditWorkerFactory): Slot => {
    const worker = factory();
    const slot: Slot = { worker, busy: null, detach: () => {} };
    const onMessage = (event: MessageEvent<EditReply>) => {
      const pending = slot.busy;
      slot.busy = null;
      if (pending) settle(pending, event.data);
      pump();
    };
    const onError = (event: Event) => {
      const pending = slot.busy;
      slot.busy = null;
      drop(slot);
      const message = (event as ErrorEvent).message;
      pending?.reject(new Error(message || WORKER_FAILED));
      pump();
    };
    worker.addEventListener("message", onMessage);
    const target = worker as unknown as EventTarget;
    target.addEventListener("error", onError);
    slot.detach = () => {
      worker.removeEventListener("message", onMessage);
      target.removeEventListener("error", onError);
    };
    slots.push(slot);
    return slot;
  };

  function pump() {
    if (!createWorker) return;
    while (queue.length > 0) {
      const slot = slots.find((s) => s.busy === null) ?? (slots.length < maxWorkers ? startWorker(createWorker) : null);
      if (!slot) return;
      const pending = queue.shift()!;
      slot.busy = pending;
      slot.worker.postMessage(pending.job);
    }
  }

  return {
    run(job) {
      return new Promise<EditResult>((resolve, reject) => {
        const id = ++seq;
        const pending: Pending = { id, job: { ...job, id }, resolve, reject };
        if (!createWorker) {
          queue.push(pending);
          const finish = <T,>(fn: (v: T) => void) => (v: T) => {
            queue = queue.filter((p) => p !== pending);
            fn(v);
          };
          pending.resolve = finish(resolve);
          pending.reject = finish(reject);
          runOnPage(pending);
          return;
        }
        queue.push(pending);
        pump();
      });
    },
    cancelAll() {
      generation++;
      const waiting = queue;
      const running = slots.flatMap((s) => (s.busy ? [s.busy] : []));
      queue = [];
      for (const slot of [...slots]) drop(slot);
      slots = [];
      pageChain = Promise.resolve();
      for (const pending of [...waiting, ...running]) pending.reject(new Error(CANCELLED));
    },
  };
}
