// The updater plugin's page side: ask for a newer version, then download and install that very
// version with progress. The native half keeps the update that check found; the page only hands
// back its rid, never a URL or a file. Restarting afterwards is the process plugin's.

import type { Core } from "./core";

/** A download's events, in order: Started, Progress for each block, Finished. */
export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export type Update = {
  version: string;
  currentVersion: string;
  /** Absent when the feed has none. */
  notes?: string;
  date?: string;
  /** Downloads, verifies and installs the update; rejects with the plugin's message. */
  install(onEvent: (event: DownloadEvent) => void): Promise<void>;
};

type Found = { rid: number; version: string; currentVersion: string; notes?: string | null; date?: string | null };

/** The update the feed offers over the running version, or null. Rejects when the check failed. */
export async function check(core: Core): Promise<Update | null> {
  const found = await core.invokePlugin<Found | null>("updater", "check");
  if (!found) return null;
  return {
    version: found.version,
    currentVersion: found.currentVersion,
    ...(found.notes ? { notes: found.notes } : {}),
    ...(found.date ? { date: found.date } : {}),
    async install(onEvent) {
      const channel = core.channel<DownloadEvent>(onEvent);
      try {
        await core.invokePlugin<null>("updater", "download_and_install", { rid: found.rid, onEvent: channel });
      } finally {
        channel.close();
      }
    },
  };
}
