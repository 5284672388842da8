// The rendering worker: an image file and an adjustment set in, a finished JPEG out. The same
// handler runs in a module worker and, in tests or as a fallback, on the page itself.
import {
  canvasToJpeg,
  createCanvas,
  decodeOriented,
  drawOriented,
  type AnyCanvas,
  type AnyContext2D,
  type DecodedImage,
} from "../orientation";
import { normalizeAdjustments, type AdjustmentsInput, type ImageAnalysis } from "./adjustments";
import { analyzeImage } from "./analysis";
import { applyAdjustments } from "./apply";

export type EditJob = {
  id: unknown;
  blob: Blob;
  adj: AdjustmentsInput;
  auto?: ImageAnalysis | null | undefined;
  /** JPEG quality 0..1 of the result. */
  quality: number;
  /** Long-side limit in pixels; 0 or less means none. */
  maxEdge: number;
  wantBefore: boolean;
};

export type EditResult = {
  id: unknown;
  after: Blob;
  before?: Blob;
  auto: ImageAnalysis | null;
  width: number;
  height: number;
};

export type EditReply = { ok: true; result: EditResult } | { ok: false; id: unknown; error: string };

/** What the worker needs from the webview; tests pass fakes. */
export type RenderEnv = {
  decodeOriented(blob: Blob): Promise<DecodedImage>;
  drawOriented(ctx: AnyContext2D, bitmap: ImageBitmap, width: number, height: number, orientation: number): void;
  createCanvas(width: number, height: number): AnyCanvas;
  encodeJpeg(canvas: AnyCanvas, quality: number): Promise<Blob | null>;
};

export const webviewRenderEnv: RenderEnv = { decodeOriented, drawOriented, createCanvas, encodeJpeg: canvasToJpeg };

/** The rendered size: the oriented size, shrunk so its long side fits maxEdge (when positive). */
export function editTargetSize(width: number, height: number, maxEdge: number): { width: number; height: number } {
  const longer = Math.max(width, height);
  if (!(maxEdge > 0) || longer <= maxEdge) return { width, height };
  const scale = maxEdge / longer;
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

async function encodeOrFail(env: RenderEnv, canvas: AnyCanvas, quality: number): Promise<Blob> {
  const blob = await env.encodeJpeg(canvas, quality);
  if (!blob || blob.size === 0) throw new Error("Falha ao codificar o JPEG.");
  return blob;
}

export async function renderEditJob(job: EditJob, env: RenderEnv = webviewRenderEnv): Promise<EditReply> {
  let decoded: DecodedImage | null = null;
  let canvas: AnyCanvas | null = null;
  try {
    decoded = await env.decodeOriented(job.blob);
    const { width, height } = editTargetSize(decoded.width, decoded.height, job.maxEdge);
    canvas = env.createCanvas(width, height);
    const ctx = canvas.getContext("2d", { willReadFrequently: true }) as AnyContext2D | null;
    if (!ctx) throw new Error("Canvas indisponível.");
    env.drawOriented(ctx, decoded.bitmap, width, height, decoded.pending);
    const before = job.wantBefore ? await encodeOrFail(env, canvas, Math.min(job.quality, 0.85)) : undefined;

    const image = ctx.getImageData(0, 0, width, height);
    const adj = normalizeAdjustments(job.adj);
    const auto = job.auto ?? (adj.autoLevels || adj.autoColor ? analyzeImage(image.data) : null);
    applyAdjustments(image.data, adj, auto, width, height);
    ctx.putImageData(image, 0, 0);
    const after = await encodeOrFail(env, canvas, job.quality);

    const result: EditResult = { id: job.id, after, auto, width, height };
    if (before) result.before = before;
    return { ok: true, result };
  } catch (e) {
    return { ok: false, id: job?.id, error: messageOf(e) };
  } finally {
    decoded?.bitmap.close();
    if (canvas) {
      // Full-size canvases hold hundreds of megabytes until collected: give them back now.
      canvas.width = 0;
      canvas.height = 0;
    }
  }
}

/** The side of a worker the handler talks to (a DedicatedWorkerGlobalScope, or a test double). */
export type EditWorkerScope = {
  addEventListener(type: "message", listener: (event: MessageEvent<EditJob>) => void): void;
  postMessage(reply: EditReply): void;
};

/** Answers each job on its own; the sender gives a worker one job at a time. */
export function serveEditJobs(scope: EditWorkerScope, env: RenderEnv = webviewRenderEnv): void {
  scope.addEventListener("message", (event) => {
    void renderEditJob(event.data, env).then((reply) => scope.postMessage(reply));
  });
}

/** The page's side of a rendering worker. */
export type EditWorkerHandle = {
  postMessage(job: EditJob): void;
  addEventListener(type: "message", listener: (event: MessageEvent<EditReply>) => void): void;
  removeEventListener(type: "message", listener: (event: MessageEvent<EditReply>) => void): void;
  terminate(): void;
};

export type EditWorkerFactory = () => EditWorkerHandle;

/** A real module worker running this file's handler. */
export const createEditWorker: EditWorkerFactory = () =>
  new Worker(new URL("./editWorker.entry.ts", import.meta.url), { type: "module", name: "editWorker" });

/** The same handler on this thread, behind a worker's interface (tests, and hosts without workers). */
export function createInProcessEditWorker(env: RenderEnv = webviewRenderEnv): EditWorkerHandle {
  const toWorker = new EventTarget();
  const toPage = new EventTarget();
  let closed = false;
  serveEditJobs(
    {
      addEventListener: (type, listener) => toWorker.addEventListener(type, listener as EventListener),
      postMessage: (reply) => {
        if (!closed) toPage.dispatchEvent(new MessageEvent("message", { data: reply }));
      },
    },
    env,
  );
  return {
    postMessage: (job) => void queueMicrotask(() => toWorker.dispatchEvent(new MessageEvent("message", { data: job }))),
    addEventListener: (type, listener) => toPage.addEventListener(type, listener as EventListener),
    removeEventListener: (type, listener) => toPage.removeEventListener(type, listener as EventListener),
    terminate: () => {
      closed = true;
    },
  };
}
