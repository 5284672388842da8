// The upload queue of one window, apart from React: it opens the signed-in user's queue, keeps a
// summary of it for display (refreshes folded into one per 250 ms), runs the upload workers that
// claim rows and hand them to the senders, and offers the queue operations. UploadProvider makes
// one per window and feeds it the session.
//
// Every write a worker makes about its row is fenced by the claim: when another window took the
// row over (this one was starved or looked dead), the write changes nothing and the item is
// dropped quietly, so the two windows never both mark it. The stored contents of a row are
// deleted only after the "done" write went through, since a window that took the row over still
// needs them.

import type { LastUploaded, UploadCounts, UploadItem, UploadItemInput, UploadTarget } from "./context";
import { recordUploadHistory } from "./history";
import { LOCAL_FILE_UNREADABLE, LocalFile } from "../platform";
import { baseName } from "./intake";
import {
  randomId,
  uploadIdentity,
  type HeldTarget,
  type NewQueueRow,
  type QueueChanges,
  type QueueRow,
  type TargetKind,
  type TargetRef,
  type TargetRow,
  type UploadQueueStore,
  type UploadStatus,
} from "./queueStore";
import type { SenderHooks } from "./senders";
import { getUploadConcurrency, type MachineHints } from "./tuning";
import { openUserQueue, type QueueBlobs, type QueueWrite } from "./uploadQueueDb";

export const REFRESH_FOLD_MS = 250;
export const RECLAIM_SWEEP_MS = 30_000;
export const HEARTBEAT_MS = 10_000;
export const LIST_LIMIT = 200;
export const MAX_FILE_BYTES = 1024 ** 3;
const PREPARATIONS = 2;
const PAUSE_EVERY = 20;
const PAUSE_MS = 50;

const EXTENSIONS: Record<TargetKind, ReadonlySet<string>> = {
  gallery: new Set(["jpg", "jpeg", "png", "webp", "gif", "bmp", "tif", "tiff", "heic", "heif"]),
  selecao: new Set(["jpg", "jpeg", "png", "webp", "bmp"]),
  entrega: new Set(["jpg", "jpeg", "png", "webp", "bmp"]),
};

export const UPLOAD_TEXTS = {
  ignored: (n: number) => `${n} arquivo(s) inválido(s) ou repetido(s) ignorado(s).`,
  queueFailed: "Não foi possível adicionar os arquivos à fila.",
  sent: (n: number) => (n === 1 ? `${n} arquivo enviado` : `${n} arquivos enviados`),
  failed: (n: number) => `${n} arquivo(s) falharam`,
  unreadable: LOCAL_FILE_UNREADABLE,
  unavailable: "Arquivo indisponível",
  writeFailed: "Não foi possível registrar o envio na fila",
  minimised: "A janela foi minimizada e os envios continuam em segundo plano.",
} as const;

export type Senders = {
  sendGalleryItem(item: QueueRow, file: File | LocalFile, signal: AbortSignal, hooks: SenderHooks): Promise<void>;
  sendSelecaoItem(item: QueueRow, file: File, signal: AbortSignal, hooks: SenderHooks): Promise<void>;
  sendEntregaItem(item: QueueRow, file: File, signal: AbortSignal, hooks: SenderHooks): Promise<void>;
};

/** Runs fn within the limit; a signal that aborts while fn waits for its turn ends the wait. */
export type Limit = <T>(fn: () => Promise<T>, signal?: AbortSignal) => Promise<T>;

type Timers = {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
};

export type UploadControllerDeps = {
  /** This window's queue store, opened once (SQLite, or the memory twin). */
  openStore(): Promise<UploadQueueStore>;
  /** False for the memory twin, which must not prune stored contents. */
  isPersistent(store: UploadQueueStore): boolean;
  write: QueueWrite;
  blobs: QueueBlobs;
  /** A production-detail window's provider: it never holds what an earlier run left. */
  secondary: boolean;
  /** The senders of one worker run, sharing its preparation limit. */
  createSenders(prepareLimit: Limit): Senders;
  /** The contents of a queued path (refusing files over 1 GiB before reading them). */
  readPath(path: string): Promise<File>;
  /**
   * A queued path bound for a gallery, where an unchanged file goes up as it is: a LocalFile that
   * the native side sends from disk, or the contents as readPath gives them. readPath when absent.
   */
  openPath?(path: string): Promise<File | LocalFile>;
  notify(message: string, kind: "info" | "success" | "error"): void;
  /** Local storage: tuning and history. */
  storage: Storage | undefined;
  hints(): Promise<MachineHints>;
  now?: () => number;
  timers?: Timers;
  log?: (...args: unknown[]) => void;
};

export type UploadSession = { scope: string; tenantId: string | number };

export type UploadState = {
  items: UploadItem[];
  errorItems: UploadItem[];
  counts: UploadCounts;
  activeByTarget: ReadonlyMap<string, number>;
  heldTargets: HeldTarget[];
  lastUploaded: LastUploaded | null;
  lastAdded: number;
  paused: boolean;
};

const EMPTY_COUNTS: UploadCounts = { total: 0, pending: 0, resizing: 0, uploading: 0, done: 0, error: 0, held: 0, active: 0 };

export function toUploadItem(row: QueueRow): UploadItem {
  return {
    id: row.id,
    clientUploadId: row.clientUploadId,
    path: row.path,
    name: row.name,
    meta: row.meta,
    target: { kind: row.targetKind, id: row.targetId, nome: row.targetName },
    status: row.status,
    error: row.error,
    originalSize: row.originalSize,
    finalSize: row.finalSize,
    resized: row.resized,
    retrying: row.retrying,
    startedAt: row.startedAt,
    hasBlob: row.hasBlob,
  };
}

const abortError = () => new DOMException("Envio cancelado", "AbortError");

/**
 * Runs at most n of the given jobs at once, the others waiting in arrival order. A job whose signal
 * aborts while it waits leaves the line at once, rejected as aborted, and never runs.
 */
export function createLimit(n: number): Limit {
  let running = 0;
  const waiting: (() => void)[] = [];
  return async <T,>(fn: () => Promise<T>, signal?: AbortSignal) => {
    if (signal?.aborted) throw abortError();
    if (running >= n) {
      await new Promise<void>((resolve, reject) => {
        const turn = () => {
          signal?.removeEventListener("abort", leave);
          resolve();
        };
        const leave = () => {
          const at = waiting.indexOf(turn);
          if (at >= 0) waiting.splice(at, 1);
          reject(abortError());
        };
        waiting.push(turn);
        signal?.addEventListener("abort", leave, { once: true });
      });
    } else {
      running += 1;
    }
    try {
      return await fn();
    } finally {
      const next = waiting.shift();
      if (next) next();
      else running -= 1;
    }
  };
}

const extensionOf = (name: string) => {
  const dot = name.lastIndexOf(".");
  return (dot >= 0 ? name.slice(dot + 1) : name).toLowerCase();
};

// How an item's abort came about: the user cancelled it, a scope change stopped it, another
// window holds its claim now, or a write about its row failed.
type Running = { controller: AbortController; why: "cancel" | "stop" | "lost" | "failed" | null; finished?: Promise<void> };

export function createUploadController(deps: UploadControllerDeps) {
  const now = deps.now ?? Date.now;
  const timers: Timers = deps.timers ?? {
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
  };
  const log = deps.log ?? console.warn;
  const { write, blobs } = deps;

  let state: UploadState = emptyState(0);
  const listeners = new Set<() => void>();
  let storePromise: Promise<UploadQueueStore> | undefined;
  let session: UploadSession | null = null;
  let sessionKnown = false;
  let generation = 0;
  let ready = false;
  // Settles once the current session's queue is open (its dead rows reclaimed and held).
  let opening: Promise<void> = Promise.resolve();
  let running = false;
  // Starts more workers in the run under way, up to its worker count (nothing between runs).
  let topUp: () => void = () => {};
  let refreshing = false;
  let stale = false;
  // A run that found nothing to claim although rows are pending (other windows hold them) does
  // not start again from its own refresh; something must change first, or it would spin.
  let idle = false;
  let refreshTimer: unknown;
  let intervals: unknown[] = [];
  const files = new Map<string, File>();
  const inFlight = new Map<string, Running>();
  const startTimes = new Map<string, number>();
  // Rows this window still claims although a write about them failed twice: what settles each one,
  // tried again at every sweep. (The heartbeat keeps a live window's claims fresh, so nobody else
  // would ever take them.)
  const unsettled = new Map<string, () => Promise<void>>();

  function emptyState(lastAdded: number): UploadState {
    return {
      items: [],
      errorItems: [],
      counts: EMPTY_COUNTS,
      activeByTarget: new Map(),
      heldTargets: [],
      lastUploaded: null,
      lastAdded,
      paused: false,
    };
  }

  const set = (patch: Partial<UploadState>) => {
    state = { ...state, ...patch };
    for (const listener of [...listeners]) listener();
  };

  const store = () => (storePromise ??= deps.openStore());

  // ---- display ---------------------------------------------------------------------------------

  function scheduleRefresh(): void {
    if (refreshTimer !== undefined) return;
    refreshTimer = timers.setTimeout(() => {
      refreshTimer = undefined;
      void refresh();
    }, REFRESH_FOLD_MS);
  }

  async function refresh(): Promise<void> {
    if (refreshing) {
      stale = true;
      return;
    }
    const current = session;
    if (!current) return;
    const g = generation;
    refreshing = true;
    stale = false;
    try {
      const s = await store();
      const [counts, active, rows, errors, held] = await Promise.all([
        s.counts(current.scope),
        s.activeByTarget(current.scope),
        s.window(current.scope, LIST_LIMIT),
        s.errors(current.scope, LIST_LIMIT),
        s.heldTargets(current.scope),
      ]);
      if (g !== generation) return;
      if (counts.pending !== state.counts.pending) idle = false;
      let lastUploaded = state.lastUploaded;
      for (const key of state.activeByTarget.keys()) {
        if (active.has(key)) continue;
        const [kind, id] = key.split(":");
        lastUploaded = { kind: kind as TargetKind, id: Number(id), ts: now() };
      }
      set({
        counts: { ...counts, active: counts.pending + counts.resizing + counts.uploading },
        activeByTarget: active,
        items: rows.map(toUploadItem),
        errorItems: errors.map(toUploadItem),
        heldTargets: held,
        lastUploaded,
      });
      if (counts.pending > 0 && !idle) maybeStartRun();
    } catch (error) {
      log("[upload] falha ao ler a fila:", error);
    } finally {
      refreshing = false;
      if (stale) scheduleRefresh();
    }
  }

  // ---- the session's queue ---------------------------------------------------------------------

  /** A new session (or none): stops the work of the previous scope and opens the new one. */
  async function setSession(next: UploadSession | null): Promise<void> {
    if (sessionKnown && next?.scope === session?.scope && next?.tenantId === session?.tenantId) return;
    sessionKnown = true;
    for (const item of inFlight.values()) {
      item.why ??= "stop";
      item.controller.abort();
    }
    inFlight.clear();
    files.clear();
    startTimes.clear();
    // The next opening releases this window's claims anyway.
    unsettled.clear();
    generation += 1;
    const g = generation;
    running = false;
    topUp = () => {};
    ready = false;
    session = next;
    let opened!: () => void;
    opening = new Promise<void>((resolve) => (opened = resolve));
    state = emptyState(state.lastAdded);
    set({});
    if (!next) {
      ready = true;
      opened();
      return;
    }
    try {
      const s = await store();
      await openUserQueue({
        store: s,
        blobs,
        write,
        scope: next.scope,
        tenantId: next.tenantId,
        primary: !deps.secondary,
        persistent: deps.isPersistent(s),
      });
      if (g === generation) await refresh();
    } catch (error) {
      log("[upload] falha ao abrir a fila:", error);
    }
    opened();
    if (g !== generation) return;
    ready = true;
    wake();
  }

  // ---- the worker run ----------------------------------------------------------------------------

  /** Something changed that may have freed rows: a run may start again. */
  function wake(): void {
    idle = false;
    maybeStartRun();
  }

  function maybeStartRun(): void {
    if (!ready || state.paused || !session || state.counts.pending === 0) return;
    // Rows that arrive while a run is under way are taken by free workers at once, not after the
    // run's slowest item.
    if (running) topUp();
    else void workerRun(session, generation);
  }

  async function workerRun(current: UploadSession, g: number): Promise<void> {
    running = true;
    const tally = { sent: 0, failed: 0 };
    const senders = deps.createSenders(createLimit(PREPARATIONS));
    let processed = 0;
    let claimed = 0;
    const live = () => !state.paused && g === generation;
    // Each worker sends one item at a time. A lone worker also prepares the next item (its claim,
    // its file, its resizing) while the current one is on the wire, so that the link does not idle
    // between two photos; the prepared item sends once the transfer before it is over (while that
    // item writes its outcome), or once that item has ended.
    // With several workers the others' transfers keep the link busy, and no row is claimed before
    // a worker is free for it.
    let ahead = false;
    const worker = async () => {
      let previous: Promise<void> = Promise.resolve();
      // Until the last item's transfer is over (or that item has ended).
      let gate: Promise<void> = Promise.resolve();
      while (live()) {
        let row: QueueRow | undefined;
        try {
          const s = await store();
          row = await write(() => s.claimNext(current.scope));
        } catch (error) {
          log("[upload] falha ao ler a fila:", error);
          break;
        }
        if (!row) {
          // Nothing free: no more workers join until the pending rows change.
          if (g === generation) idle = true;
          break;
        }
        // A scope change while the claim was on its way: leave the row to the next opening.
        if (g !== generation) break;
        // A send of this row that lost its claim without noticing (it was stalled) and is still
        // under way: the claim is this window's again, so that send finishes the row. Two sends
        // of one row from one window would pass each other's fence.
        const earlier = inFlight.get(row.id);
        if (earlier && earlier.why === null) continue;
        if (earlier) await earlier.finished;
        const before = gate;
        let sending = () => {};
        const transferring = new Promise<void>((resolve) => (sending = resolve));
        let transferred = () => {};
        const transferOver = new Promise<void>((resolve) => (transferred = resolve));
        const item = runItem(
          row,
          senders,
          current,
          tally,
          async () => {
            await before;
            sending();
          },
          transferred,
        );
        previous = item;
        gate = Promise.race([item, transferOver]);
        // The next claim waits until this item sends (or ends without sending), or until it ends.
        await (ahead ? Promise.race([item, transferring]) : item);
        processed += 1;
        claimed += 1;
        if (processed % PAUSE_EVERY === 0) await new Promise((r) => timers.setTimeout(() => r(undefined), PAUSE_MS));
      }
      await previous;
    };
    try {
      const hints = await deps.hints().catch(() => ({}));
      const count = getUploadConcurrency(deps.storage, hints);
      ahead = count === 1;
      // The run ends when its last worker does; until then, workers that ended are replaced as new
      // rows arrive.
      let workers = 0;
      let ending = false;
      let ended!: () => void;
      const allEnded = new Promise<void>((resolve) => (ended = resolve));
      const spawn = () => {
        workers += 1;
        void worker()
          .catch((error: unknown) => log("[upload] falha ao ler a fila:", error))
          .finally(() => {
            workers -= 1;
            if (workers === 0) {
              ending = true;
              ended();
            }
          });
      };
      const fill = () => {
        while (workers < count && !ending && live()) spawn();
      };
      if (g === generation) topUp = fill;
      idle = false;
      fill();
      if (workers === 0) ended();
      await allEnded;
    } finally {
      if (g === generation) {
        running = false;
        topUp = () => {};
        idle = claimed === 0;
        await refresh();
        if (tally.sent > 0) deps.notify(UPLOAD_TEXTS.sent(tally.sent), "success");
        if (tally.failed > 0) deps.notify(UPLOAD_TEXTS.failed(tally.failed), "error");
        if (!idle) maybeStartRun();
      }
    }
  }

  /** A write that failed (a busy or full disk) is tried once more before it counts as failed. */
  const retried = <T,>(op: () => Promise<T>): Promise<T> => write(op).catch(() => write(op));

  async function fencedPatch(id: string, changes: QueueChanges): Promise<boolean> {
    try {
      const s = await store();
      const applied = await retried(() => s.patchClaimed(id, changes));
      scheduleRefresh();
      if (!applied) {
        // Another window holds the row now: this one stops sending it and writes nothing more.
        const item = inFlight.get(id);
        if (item) {
          item.why ??= "lost";
          item.controller.abort();
        }
      }
      return applied;
    } catch (error) {
      log("[upload] falha ao atualizar item:", id, error);
      // The row would stay claimed by this live window, neither sent nor finished: the send stops
      // and the row is settled as failed, where the user sees it and can retry it.
      const item = inFlight.get(id);
      if (item) {
        item.why ??= "failed";
        item.controller.abort();
      } else {
        unsettled.set(id, async () => void (await settleFailed(id)));
      }
      return false;
    }
  }

  /** Marks a row whose write failed as failed; answers whether it was this window's to mark. */
  async function settleFailed(id: string): Promise<boolean> {
    const s = await store();
    const applied = await retried(() => s.patchClaimed(id, { status: "error", error: UPLOAD_TEXTS.writeFailed, retrying: undefined }));
    unsettled.delete(id);
    scheduleRefresh();
    return applied;
  }

  function history(row: QueueRow, current: UploadSession, status: "success" | "error", extra: { finalSize?: number; error?: string }) {
    if (session?.scope !== current.scope) return;
    const completedAt = now();
    const startedAt = startTimes.get(row.id) ?? row.startedAt ?? completedAt;
    recordUploadHistory(deps.storage, {
      id: `${row.clientUploadId}:${status}`,
      clientUploadId: row.clientUploadId,
      tenantId: current.tenantId,
      targetKind: row.targetKind,
      targetId: row.targetId,
      targetName: row.targetName,
      fileName: row.name,
      status,
      originalSize: row.originalSize,
      finalSize: extra.finalSize,
      startedAt,
      completedAt,
      durationMs: Math.max(0, completedAt - startedAt),
      error: extra.error,
    });
  }

  async function failItem(row: QueueRow, current: UploadSession, tally: { failed: number }, message: string) {
    if (await fencedPatch(row.id, { status: "error", error: message, retrying: undefined })) {
      history(row, current, "error", { error: message });
      tally.failed += 1;
    }
  }

  async function deleteRow(id: string): Promise<void> {
    files.delete(id);
    const s = await store();
    await retried(() => s.remove(id));
    unsettled.delete(id);
    await blobs.deleteQueueBlob(id);
  }

  async function contentsOf(row: QueueRow): Promise<File | LocalFile | "unreadable" | undefined> {
    const kept = files.get(row.id);
    if (kept) return kept;
    if (row.hasBlob) {
      const stored = await blobs.getQueueBlob(row.id);
      if (stored) return stored;
    }
    if (!row.path) return undefined;
    try {
      return row.targetKind === "gallery" && deps.openPath ? await deps.openPath(row.path) : await deps.readPath(row.path);
    } catch (error) {
      log("[upload] leitura do arquivo falhou:", row.path, error);
      return "unreadable";
    }
  }

  async function runItem(
    row: QueueRow,
    senders: Senders,
    current: UploadSession,
    tally: { sent: number; failed: number },
    transfer: () => Promise<void>,
    transferred: () => void,
  ) {
    const entry: Running = { controller: new AbortController(), why: null };
    const signal = entry.controller.signal;
    let finish = () => {};
    entry.finished = new Promise<void>((resolve) => (finish = resolve));
    inFlight.set(row.id, entry);
    const started = now();
    startTimes.set(row.id, started);
    try {
      if (!(await fencedPatch(row.id, { startedAt: started }))) return;
      const file = await contentsOf(row);
      if (signal.aborted) return void (await aborted(row, entry));
      if (file === "unreadable" || file === undefined) {
        await failItem(row, current, tally, file ? UPLOAD_TEXTS.unreadable : UPLOAD_TEXTS.unavailable);
        return;
      }
      if (!files.has(row.id) && !row.hasBlob && file.size !== row.originalSize) {
        await fencedPatch(row.id, { originalSize: file.size });
        row = { ...row, originalSize: file.size };
      }
      const hooks: SenderHooks = {
        update: (changes) => fencedPatch(row.id, changes),
        done: async ({ finalSize, resized }) => {
          if (!(await fencedPatch(row.id, { status: "done", finalSize, resized, retrying: undefined }))) return;
          files.delete(row.id);
          if (row.hasBlob) await blobs.deleteQueueBlob(row.id);
          history(row, current, "success", { finalSize });
          tally.sent += 1;
        },
        failed: (message) => failItem(row, current, tally, message),
        aborted: () => aborted(row, entry),
        transfer,
        transferred,
      };
      if (row.targetKind === "gallery") await senders.sendGalleryItem(row, file, signal, hooks);
      else if (file instanceof LocalFile) await failItem(row, current, tally, UPLOAD_TEXTS.unreadable);  // only gallery rows open one
      else await (row.targetKind === "selecao" ? senders.sendSelecaoItem : senders.sendEntregaItem)(row, file, signal, hooks);
    } finally {
      if (entry.why === "failed") {
        try {
          if (await settleFailed(row.id)) {
            history(row, current, "error", { error: UPLOAD_TEXTS.writeFailed });
            tally.failed += 1;
          }
        } catch (error) {
          log("[upload] falha ao atualizar item:", row.id, error);
          unsettled.set(row.id, async () => void (await settleFailed(row.id)));
        }
      }
      if (inFlight.get(row.id) === entry) inFlight.delete(row.id);
      startTimes.delete(row.id);
      finish();
    }
  }

  async function aborted(row: QueueRow, entry: Running): Promise<void> {
    try {
      if (entry.why === "cancel") {
        await deleteRow(row.id);
        scheduleRefresh();
      } else if (entry.why === "stop") {
        // Back to the queue with its contents: it goes up after the user's next sign-in.
        const s = await store();
        await retried(() => s.release(row.id, { status: "pending", retrying: undefined }));
      }
    } catch (error) {
      log("[upload] falha ao atualizar item:", row.id, error);
      // A cancelled row that could not be deleted would stay claimed, and shown as being sent.
      if (entry.why === "cancel") unsettled.set(row.id, () => deleteRow(row.id));
    }
  }

  // ---- operations ---------------------------------------------------------------------------------

  async function addFiles(target: UploadTarget, inputs: readonly UploadItemInput[]): Promise<void> {
    const current = session;
    if (inputs.length === 0 || !current) return;
    set({ lastAdded: state.lastAdded + 1 });
    // The opening holds the rows an earlier run left pending; rows queued before that step would be
    // held with them, as if the user had not just added them.
    await opening;
    let rejected = 0;
    const accepted: { row: NewQueueRow; file: File | undefined }[] = [];
    for (const input of inputs) {
      const given = input instanceof Blob ? { file: input as File } : input;
      const file = given.file;
      const path = "path" in given ? given.path : undefined;
      const name = file?.name || ("name" in given ? given.name : undefined) || (path ? baseName(path) : "") || "arquivo";
      const size = file?.size ?? 0;
      if (!EXTENSIONS[target.kind].has(extensionOf(name)) || (file && (size === 0 || size > MAX_FILE_BYTES))) {
        rejected += 1;
        continue;
      }
      accepted.push({
        file,
        row: {
          id: randomId("u"),
          clientUploadId: ("clientUploadId" in given && given.clientUploadId) || randomId("u"),
          identity: uploadIdentity(target.kind, target.id, { path, name, size }),
          targetKind: target.kind,
          targetId: target.id,
          targetName: target.nome,
          name,
          path,
          hasBlob: false,
          meta: "meta" in given ? given.meta : undefined,
          originalSize: size,
        },
      });
    }
    try {
      for (const { row, file } of accepted) {
        if (!file) continue;
        files.set(row.id, file);
        try {
          await blobs.putQueueBlob(row.id, file);
          row.hasBlob = true;
        } catch (error) {
          log("[upload] não foi possível guardar o arquivo em disco:", error);
        }
      }
      const s = await store();
      const inserted = accepted.length === 0 ? 0 : await write(() => s.insert(current.scope, accepted.map((a) => a.row)));
      const ignored = rejected + accepted.length - inserted;
      if (ignored > 0) deps.notify(UPLOAD_TEXTS.ignored(ignored), "info");
      if (inserted > 0) {
        idle = false;
        await refresh();
      }
    } catch (error) {
      log("[upload] falha ao enfileirar arquivos:", error);
      deps.notify(UPLOAD_TEXTS.queueFailed, "error");
    }
  }

  // Deletes the rows of the scope in these statuses with their contents.
  async function deleteRows(statuses: readonly UploadStatus[]): Promise<void> {
    const current = session;
    if (!current) return;
    const s = await store();
    const ids = await s.ids(current.scope, statuses);
    await write(() => s.removeMany(current.scope, statuses));
    for (const id of ids) {
      files.delete(id);
      await blobs.deleteQueueBlob(id);
    }
  }

  const guarded = (what: string, op: () => Promise<void>) => async () => {
    try {
      await op();
    } catch (error) {
      log(what, error);
    }
    scheduleRefresh();
  };

  const held = (what: string, op: (s: UploadQueueStore, scope: string) => Promise<void>) => async () => {
    const current = session;
    if (!current) return;
    try {
      await op(await store(), current.scope);
      await refresh();
    } catch (error) {
      log(what, error);
    }
  };

  return {
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    getState: () => state,
    setSession,
    refresh,
    /** Starts the heartbeat and the sweep of dead windows' claims; answers their stop. */
    start(): () => void {
      intervals = [
        timers.setInterval(() => {
          void store()
            .then((s) => s.heartbeat())
            .catch(() => {});
        }, HEARTBEAT_MS),
        // A window that died without a restart of the program (a crashed production-detail
        // window) would otherwise keep its rows until the next sign-in.
        timers.setInterval(() => {
          const current = session;
          if (!current || !ready) return;
          for (const [id, settle] of [...unsettled]) {
            void settle().catch((error: unknown) => log("[upload] falha ao atualizar item:", id, error));
          }
          void store()
            .then((s) => write(() => s.reclaimAbandoned(current.scope, { keepOwn: true })))
            .then(() => {
              idle = false;
              scheduleRefresh();
            }, (error) => log("[upload] falha ao ler a fila:", error));
        }, RECLAIM_SWEEP_MS),
      ];
      return () => {
        for (const handle of intervals) timers.clearInterval(handle);
        intervals = [];
      };
    },
    /** Stops every running item as a scope change would (the window goes away). */
    dispose(): void {
      void setSession(null);
      if (refreshTimer !== undefined) timers.clearTimeout(refreshTimer);
      refreshTimer = undefined;
    },
    addFiles,
    async removeItem(id: string): Promise<void> {
      const item = inFlight.get(id);
      if (item) {
        item.why ??= "cancel";
        item.controller.abort();
        return;
      }
      try {
        await deleteRow(id);
      } catch (error) {
        log("[upload] falha ao atualizar item:", id, error);
      }
      scheduleRefresh();
    },
    cancelAll: guarded("[upload] falha ao atualizar item:", async () => {
      for (const item of inFlight.values()) {
        item.why ??= "cancel";
        item.controller.abort();
      }
      await deleteRows(["pending"]);
    }),
    async retryItem(id: string): Promise<void> {
      try {
        const s = await store();
        await write(() => s.release(id, { status: "pending", error: undefined, retrying: undefined }));
      } catch (error) {
        log("[upload] falha ao atualizar item:", id, error);
      }
      scheduleRefresh();
    },
    retryErrors: guarded("[upload] falha ao atualizar item:", async () => {
      const current = session;
      if (!current) return;
      const s = await store();
      await write(() => s.releaseAll(current.scope, ["error"], { status: "pending", error: undefined, retrying: undefined }));
    }),
    dismissErrors: guarded("[upload] falha ao atualizar item:", () => deleteRows(["error"])),
    clearFinished: guarded("[upload] falha ao atualizar item:", () => deleteRows(["done", "error"])),
    pause(): void {
      set({ paused: true });
    },
    resume(): void {
      set({ paused: false });
      wake();
    },
    /** Every row of one target, finished and held ones included (the list above shows neither). */
    async targetRows(target: TargetRef): Promise<TargetRow[]> {
      // Right after a start the rows a dead run left are still being reclaimed and held.
      await opening;
      const current = session;
      if (!current) return [];
      return (await store()).targetRows(current.scope, target);
    },
    resumeHeld: (target?: TargetRef) =>
      held("[upload] falha ao retomar envios:", (s, scope) => write(() => s.releaseHeld(scope, target)))(),
    discardHeld: (target?: TargetRef) =>
      held("[upload] falha ao descartar envios:", async (s, scope) => {
        const ids = await s.heldIds(scope, target);
        await write(() => s.removeHeld(scope, target));
        for (const id of ids) await blobs.deleteQueueBlob(id);
      })(),
  };
}

export type UploadController = ReturnType<typeof createUploadController>;
