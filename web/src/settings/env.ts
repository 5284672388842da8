// What the settings screen takes from the rest of the page besides the window's services: the
// session, the updater, and the upload module's tuning and history (absent until that module
// offers them). SettingsModal builds it from the window's providers; tests hand their own.

import type { ComponentType } from "react";
import type { FrameUser } from "../shell/user";
import type { HistoryEntry } from "./logic";

export type SettingsSession = { user: FrameUser; tenant: { id: number | string; name?: string | null } };

export type SystemFigures = { ramGb: number | null; cpuCount: number };

/** The upload module's tuning keys and history, bound to the window's local storage. */
export type UploadTuning = {
  getUploadConcurrency(): number;
  isUploadAutoTuning(): boolean;
  setUploadAutoTuning(on: boolean): void;
  setRecommendedConcurrency(n: number): void;
  setManualConcurrency(n: number): void;
  recommendConcurrency(ramGb: number | null | undefined): number;
  ramTierIndex(ramGb: number | null | undefined): number;
  ramTiers: readonly { label: string; workers: number }[];
  getSystemInfo(): Promise<SystemFigures>;
  getOriginalSemProcessamento(): boolean;
  setOriginalSemProcessamento(on: boolean): void;
  readUploadHistory(tenantId: string | number): HistoryEntry[];
  clearUploadHistory(tenantId: string | number): void;
};

export type SettingsEnv = {
  session: SettingsSession | null;
  signOut(): void;
  checking: boolean;
  checkNow(silent?: boolean): unknown;
  tuning: UploadTuning | null;
  /** The NAS settings panel of the production line, once it exists. */
  NasPanel?: ComponentType<{ tenantId: string }> | undefined;
};
