// What the studio screens take from their window: the studio API client, the clipboard, and the
// upload queue's summary. Each is built from the window's services, so two windows in one test
// never share one.

import { useContext, useEffect, useMemo, useRef } from "react";
import { createFileDialogs, createNativeDownload } from "../../platform";
import { useServices } from "../../shell/services";
import { UploadsContext, type LastUploaded } from "../../uploads";
import { createStudioApi, studioHostsFrom, type StudioApi } from "../api";
import type { Id } from "../types";

export function useStudioApi(): StudioApi {
  const { api, config } = useServices();
  return useMemo(() => createStudioApi({ apiRequest: api.apiRequest, ...studioHostsFrom(config) }), [api, config]);
}

/** Writes a text to the clipboard (the page's clipboard, else a hidden text area and the copy command). */
export function useCopyText(): (text: string) => Promise<void> {
  const { platform } = useServices();
  return useMemo(() => {
    const download = createNativeDownload({
      invoke: platform.invoke,
      channel: platform.channel,
      saveDialog: createFileDialogs(platform).saveDialog,
      clipboard: typeof navigator !== "undefined" ? (navigator.clipboard ?? null) : null,
    });
    return (text: string) => download.copyText(text);
  }, [platform]);
}

export type UploadSummary = {
  activeCount(kind: "selecao" | "entrega", id: number): number;
  lastUploaded: LastUploaded | null;
};

const NO_UPLOADS: UploadSummary = { activeCount: () => 0, lastUploaded: null };

/**
 * The upload queue's counts and last finished target. A window without an upload provider (a
 * plain browser, or a window that never uploads) has nothing in flight.
 */
export function useUploadSummary(): UploadSummary {
  const value = useContext(UploadsContext);
  return value ?? NO_UPLOADS;
}

/** The message of a failure, or the screen's own text when it has none. */
export function messageOf(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

/** An address fit for the console: without its query and fragment, where presigned URLs keep their signature. */
export function loggableUrl(url: string | null | undefined): string {
  if (!url) return "";
  const cut = url.search(/[?#]/);
  return cut === -1 ? url : url.slice(0, cut);
}

/** Filters records locally: the trimmed, lower-case search found in any of the texts. */
export function matchesSearch(search: string, ...texts: (string | number | null | undefined)[]): boolean {
  const wanted = search.trim().toLowerCase();
  if (!wanted) return true;
  return texts.some((t) => t !== null && t !== undefined && String(t).toLowerCase().includes(wanted));
}

/**
 * Calls `fn` each time the upload queue reports a finished upload to a target of this kind (and
 * id, when given). What was reported before the component mounted is not news to it.
 */
export function useOnUploaded(kind: "selecao" | "entrega", id: Id | null | undefined, fn: () => void): void {
  const { lastUploaded } = useUploadSummary();
  const seen = useRef(lastUploaded);
  const latest = useRef(fn);
  useEffect(() => {
    latest.current = fn;
  });
  useEffect(() => {
    if (!lastUploaded || lastUploaded === seen.current) return;
    seen.current = lastUploaded;
    if (lastUploaded.kind !== kind) return;
    if (id !== undefined && (id === null || String(lastUploaded.id) !== String(id))) return;
    latest.current();
  }, [lastUploaded, kind, id]);
}
