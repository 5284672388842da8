// What a window's upload provider offers its screens through `useUploads`: the queue's summary for
// display and the operations on it. Screens depend on this shape only; the provider fills it.

import { createContext, useContext } from "react";
import type { HeldTarget, QueueCounts, QueueMeta, TargetKind, TargetRow, UploadStatus } from "./queueStore";

/** Where queued photos go. */
export type UploadTarget = { kind: TargetKind; id: number; nome: string };

/** One element given to `addFiles`: a browser file, or a file and/or a local path. */
export type UploadItemInput =
  | File
  | {
      file?: File;
      path?: string;
      name?: string;
      meta?: QueueMeta;
      /**
       * The upload's idempotency key, for a caller that may queue the same photo again (after a
       * restart forgot its finished row): the server answers the photo it already made. A fresh
       * random key otherwise.
       */
      clientUploadId?: string;
    };

/** A queue row as the provider hands it out. */
export type UploadItem = {
  id: string;
  clientUploadId: string;
  path?: string | undefined;
  name: string;
  meta?: QueueMeta | undefined;
  target: UploadTarget;
  status: UploadStatus;
  error?: string | undefined;
  originalSize: number;
  finalSize?: number | undefined;
  resized?: boolean | undefined;
  retrying?: number | undefined;
  startedAt?: number | undefined;
  hasBlob: boolean;
};

export type UploadCounts = QueueCounts & { active: number };

export type LastUploaded = { kind: TargetKind; id: number; ts: number };

export type UploadsValue = {
  items: UploadItem[];
  errorItems: UploadItem[];
  hiddenCount: number;
  counts: UploadCounts;
  addFiles(target: UploadTarget, files: readonly UploadItemInput[]): Promise<void>;
  removeItem(id: string): Promise<void>;
  cancelAll(): Promise<void>;
  retryItem(id: string): Promise<void>;
  retryErrors(): Promise<void>;
  dismissErrors(): Promise<void>;
  clearFinished(): Promise<void>;
  activeCount(kind: TargetKind, id: number): number;
  lastUploaded: LastUploaded | null;
  lastAdded: number;
  paused: boolean;
  pause(): void;
  resume(): void;
  heldTargets: HeldTarget[];
  /** Every row of one target as the queue holds it now, finished and held rows included. */
  targetRows(target: { kind: TargetKind; id: number }): Promise<TargetRow[]>;
  resumeHeld(target?: { kind: TargetKind; id: number }): Promise<void>;
  discardHeld(target?: { kind: TargetKind; id: number }): Promise<void>;
};

export const UploadsContext = createContext<UploadsValue | null>(null);

export function useUploads(): UploadsValue {
  const value = useContext(UploadsContext);
  if (!value) throw new Error("useUploads deve ser usado dentro de UploadProvider");
  return value;
}
