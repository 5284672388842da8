// The upload history of a tenant: one entry per finished upload, newest first, at most 500. It
// outlives sign-out; the settings window shows and clears it.

import { uploadHistoryKey } from "../lib/storageKeys";
import type { TargetKind } from "./queueStore";

export const HISTORY_LIMIT = 500;

export type UploadHistoryEntry = {
  id: string;
  clientUploadId: string;
  tenantId: string | number;
  targetKind: TargetKind;
  targetId: number;
  targetName: string;
  fileName: string;
  status: "success" | "error";
  originalSize: number;
  finalSize?: number | undefined;
  startedAt: number;
  completedAt: number;
  durationMs: number;
  error?: string | undefined;
};

type Store = Pick<Storage, "getItem" | "setItem" | "removeItem"> | undefined;

export function readUploadHistory(storage: Store, tenantId: string | number): UploadHistoryEntry[] {
  try {
    const value: unknown = JSON.parse(storage?.getItem(uploadHistoryKey(tenantId)) ?? "[]");
    return Array.isArray(value) ? (value as UploadHistoryEntry[]) : [];
  } catch {
    return [];
  }
}

export function clearUploadHistory(storage: Store, tenantId: string | number): void {
  try {
    storage?.removeItem(uploadHistoryKey(tenantId));
  } catch {
    // nothing to clear
  }
}

/** Puts the entry first, replacing one with the same id, and keeps the newest 500. */
export function recordUploadHistory(storage: Store, entry: UploadHistoryEntry): void {
  // Read right before the write: other windows append to the same list.
  const list = [entry, ...readUploadHistory(storage, entry.tenantId).filter((e) => e.id !== entry.id)].slice(0, HISTORY_LIMIT);
  try {
    storage?.setItem(uploadHistoryKey(entry.tenantId), JSON.stringify(list));
  } catch {
    // a full storage loses the history, never the upload
  }
}
