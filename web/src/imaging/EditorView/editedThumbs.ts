// Filmstrip thumbnails of edited photos: the photo developed with its adjustments at thumbnail size
// by the rendering engine (in a worker where the page has one), one photo at a time, once per
// change of its adjustments, kept as an object URL until the next change replaces it.

import {
  createEditWorker,
  renderEditJob,
  type Adjustments,
  type EditJob,
  type EditReply,
  type EditWorkerHandle,
} from "../engine";

/** Long side of a strip thumbnail: twice the strip's cell, sharp on high-density screens. */
export const STRIP_THUMB_EDGE = 224;

export type EditedThumbDeps = {
  /** The photo's bytes as the strip shows it (the file itself, or a RAW's embedded preview). */
  readSource(path: string): Promise<Blob>;
  /** Develops one job (maxEdge set) into a JPEG. */
  render(job: EditJob): Promise<EditReply>;
  toUrl(blob: Blob): string;
  revoke(url: string): void;
};

export type EditedThumbs = {
  /** The developed thumbnail of `path` with `adj`; the same call again is answered from the cache. */
  load(path: string, adj: Adjustments): Promise<string>;
  /** Forgets a photo's thumbnail (it left the editor, or is no longer edited). */
  drop(path: string): void;
};

type Entry = { key: string; url: Promise<string> };

export function createEditedThumbs(deps: EditedThumbDeps): EditedThumbs {
  const entries = new Map<string, Entry>();
  // One render at a time: the strip's thumbnails wait behind the photo being edited, not beside it.
  let chain: Promise<unknown> = Promise.resolve();
  let seq = 0;

  const release = (entry: Entry | undefined) => {
    void entry?.url.then(deps.revoke, () => {});
  };

  return {
    load(path, adj) {
      const key = JSON.stringify(adj);
      const found = entries.get(path);
      if (found && found.key === key) return found.url;
      release(found);
      const id = ++seq;
      const url = chain.then(async () => {
        // A newer change of the same photo made this one moot before it started.
        if (entries.get(path)?.url !== url) throw new Error("superseded");
        const blob = await deps.readSource(path);
        const reply = await deps.render({ id, blob, adj, quality: 0.85, maxEdge: STRIP_THUMB_EDGE, wantBefore: false });
        if (!reply.ok) throw new Error(reply.error);
        return deps.toUrl(reply.result.after);
      });
      chain = url.catch(() => {});
      entries.set(path, { key, url });
      return url;
    },
    drop(path) {
      release(entries.get(path));
      entries.delete(path);
    },
  };
}

/** The webview's renderer: one module worker answering one job at a time, or the page itself. */
export function workerRender(createWorker: (() => EditWorkerHandle) | null): (job: EditJob) => Promise<EditReply> {
  let worker: EditWorkerHandle | null = null;
  return (job) => {
    if (!createWorker) return renderEditJob(job);
    try {
      worker ??= createWorker();
    } catch {
      return renderEditJob(job);
    }
    const handle = worker;
    const target = handle as unknown as EventTarget;
    return new Promise<EditReply>((resolve) => {
      const done = (reply: EditReply) => {
        handle.removeEventListener("message", onMessage);
        target.removeEventListener("error", onError);
        resolve(reply);
      };
      const onMessage = (event: MessageEvent<EditReply>) => done(event.data);
      // A worker that failed is not asked again; the next job starts a new one.
      const onError = () => {
        handle.terminate();
        if (worker === handle) worker = null;
        done({ ok: false, id: job.id, error: "Falha no processamento." });
      };
      handle.addEventListener("message", onMessage);
      target.addEventListener("error", onError);
      handle.postMessage(job);
    });
  };
}

const perWindow = new WeakMap<object, EditedThumbs>();

/** The window's edited thumbnails: one cache and one worker per services object, made on first use. */
export function windowEditedThumbs(owner: object, readSource: (path: string) => Promise<Blob>): EditedThumbs {
  let thumbs = perWindow.get(owner);
  if (!thumbs) {
    const canUseWorkers = typeof Worker !== "undefined" && typeof OffscreenCanvas !== "undefined";
    thumbs = createEditedThumbs({
      readSource,
      render: workerRender(canUseWorkers ? createEditWorker : null),
      toUrl: (blob) => URL.createObjectURL(blob),
      revoke: (url) => URL.revokeObjectURL(url),
    });
    perWindow.set(owner, thumbs);
  }
  return thumbs;
}
