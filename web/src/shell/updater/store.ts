// The update prompt's state for one window: the update found, the phase of the modal, the
// download's progress and whether a check runs. Pure: the plugin, the restart, the toasts and the
// console come in as dependencies.

import type { DownloadEvent, Update } from "../../platform/updater";
import { UPDATER_TEXTS } from "./texts";

export type { DownloadEvent };
/** An update the plugin found; `install` downloads and installs that very version. */
export type UpdateInfo = Update;

export type UpdatePhase = "idle" | "available" | "downloading" | "ready" | "error";
export type UpdateProgress = { downloaded: number; total: number; fraction: number };

export type UpdaterState = {
  update: UpdateInfo | null;
  phase: UpdatePhase;
  progress: UpdateProgress;
  checking: boolean;
};

export type UpdaterDeps = {
  /** The update, or null when there is none; rejects when the check failed. */
  checkForUpdate(): Promise<UpdateInfo | null>;
  restart(): Promise<void>;
  notify(message: string, kind: "success" | "error"): void;
  /** The developer console. */
  logError(label: string, error: unknown): void;
};

export const NO_PROGRESS: UpdateProgress = { downloaded: 0, total: 0, fraction: 0 };

/** The progress after one event of the download. */
export function applyDownloadEvent(progress: UpdateProgress, event: DownloadEvent): UpdateProgress {
  let { downloaded, total } = progress;
  if (event.event === "Started") total = event.data.contentLength ?? 0;
  else if (event.event === "Progress") downloaded += event.data.chunkLength;
  else if (total === 0) total = downloaded;
  return { downloaded, total, fraction: total > 0 ? Math.min(1, downloaded / total) : 0 };
}

export type UpdaterStore = ReturnType<typeof createUpdaterStore>;

export function createUpdaterStore(deps: UpdaterDeps) {
  let state: UpdaterState = { update: null, phase: "idle", progress: NO_PROGRESS, checking: false };
  let startupCheckDone = false;
  const listeners = new Set<() => void>();
  // Read afresh after an await: the state moves on meanwhile.
  const downloading = () => state.phase === "downloading";
  const set = (patch: Partial<UpdaterState>) => {
    state = { ...state, ...patch };
    listeners.forEach((listener) => listener());
  };

  async function checkNow(silent = false): Promise<void> {
    if (state.checking || downloading()) return;
    set({ checking: true });
    try {
      const update = await deps.checkForUpdate();
      // A download that started while this check ran keeps its update.
      if (update && !downloading()) set({ update, phase: "available" });
      else if (!update && !silent) deps.notify(UPDATER_TEXTS.upToDate, "success");
    } catch {
      if (!silent) deps.notify(UPDATER_TEXTS.checkFailed, "error");
    } finally {
      set({ checking: false });
    }
  }

  async function install(): Promise<void> {
    const update = state.update;
    if (!update || downloading()) return;
    set({ phase: "downloading", progress: NO_PROGRESS });
    try {
      await update.install((event) => set({ progress: applyDownloadEvent(state.progress, event) }));
      set({ phase: "ready" });
    } catch (error) {
      deps.logError(UPDATER_TEXTS.installFailedLog, error);
      set({ phase: "error" });
    }
  }

  return {
    getState: () => state,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    checkNow,
    /** The silent check of the provider's first mount; React's strict mode mounts twice. */
    checkOnStartup() {
      if (startupCheckDone) return;
      startupCheckDone = true;
      void checkNow(true);
    },
    install,
    restart: () => deps.restart(),
    dismiss() {
      if (downloading()) return;
      set({ update: null, phase: "idle", progress: NO_PROGRESS });
    },
  };
}
